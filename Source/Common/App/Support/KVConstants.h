#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// Constants shared by the whole program. Comparisons against them are exact and case-sensitive;
// they go into JSON and messages exactly as they stand.

// Develop vocabulary: Lightroom develop settings, keys of the per-photo develop record, a few
// link keys and the product's name.
inline const QString kKVExposure = QStringLiteral("Exposure");
inline const QString kKVContrast = QStringLiteral("Contrast");
inline const QString kKVHighlights = QStringLiteral("Highlights");
inline const QString kKVWhites = QStringLiteral("Whites");
inline const QString kKVBlacks = QStringLiteral("Blacks");
inline const QString kKVShadows = QStringLiteral("Shadows");
inline const QString kKVClarity = QStringLiteral("Clarity");
inline const QString kKVDehaze = QStringLiteral("Dehaze");
inline const QString kKVTemperature = QStringLiteral("Temperature");
inline const QString kKVTint = QStringLiteral("Tint");
inline const QString kKVDefaultTemperature = QStringLiteral("default_temperature");
inline const QString kKVDefaultTint = QStringLiteral("default_tint");
inline const QString kKVDefaultsSet = QStringLiteral("defaults_set");
inline const QString kKVLocalExposure = QStringLiteral("local_Exposure");
inline const QString kKVLocalAmount = QStringLiteral("local_Amount");
inline const QString kKVIncrementalTemperature = QStringLiteral("IncrementalTemperature");
inline const QString kKVIncrementalTint = QStringLiteral("IncrementalTint");
inline const QString kKVLaiToneEnabled = QStringLiteral("lai_tone_enabled");
inline const QString kKVLaiToneAmount = QStringLiteral("lai_tone_amount");
inline const QString kKVLaiWhiteBalanceEnabled = QStringLiteral("lai_white_balance_enabled");
inline const QString kKVLaiWhiteBalanceAmount = QStringLiteral("lai_white_balance_amount");
inline const QString kKVLaiComputed = QStringLiteral("lai_computed");
inline const QString kKVPhotoID = QStringLiteral("photo_id");
inline const QString kKVPhotoPath = QStringLiteral("photo_path");
inline const QString kKVTier1 = QStringLiteral("tier1");
inline const QString kKVMaskID = QStringLiteral("mask_id");
inline const QString kKVAmount = QStringLiteral("amount");
inline const QString kKVMasks = QStringLiteral("masks");
inline const QString kKVMaskUUID = QStringLiteral("mask_uuid");
inline const QString kKVProductName = QStringLiteral("Kavora");
inline const QString kKVStyleID = QStringLiteral("style_id");
inline const QString kKVBlackAndWhiteEnabled = QStringLiteral("black_and_white_enabled");
inline const QString kKVContrastBias = QStringLiteral("contrast_bias");
inline const QString kKVTemperatureBias = QStringLiteral("temperature_bias");
inline const QString kKVVibranceBias = QStringLiteral("vibrance_bias");
inline const QString kKVVibrance = QStringLiteral("Vibrance");
inline const QString kKVSaturation = QStringLiteral("Saturation");
inline const QString kKVAutoDevelopModelVersion = QStringLiteral("auto_develop_model_version");
inline const QString kKVAutoCropLevelEnabled = QStringLiteral("auto_crop_level_enabled");
inline const QString kKVAutoCropAspectRatio = QStringLiteral("auto_crop_aspect_ratio");
inline const QString kKVAutoLevelAngle = QStringLiteral("auto_level_angle");
inline const QString kKVAutoCropRI = QStringLiteral("auto_crop_ri");
inline const QString kKVAutoCropLevelComputed = QStringLiteral("auto_crop_level_computed");
inline const QString kKVDimensions = QStringLiteral("dimensions");
inline const QString kKVOrientation = QStringLiteral("orientation");

// One entry per mask slot of a photo's develop record, ascending; the same numbers index the
// mask preset table.
inline const QVector<int> kKVMaskSlotIndices = {0, 1, 2, 3, 4, 5, 6, 7};

// Values of "select_method" in the photo-selection command.
inline const QString kKVSelectNext = QStringLiteral("next");
inline const QString kKVSelectPrevious = QStringLiteral("previous");
inline const QString kKVSelectAll = QStringLiteral("all");
inline const QString kKVSelectNone = QStringLiteral("none");
inline const QString kKVSelectFirst = QStringLiteral("first");

// Tab keys of the main window.
inline const QString kKVTabTest = QStringLiteral("test");
inline const QString kKVTabDevelop = QStringLiteral("develop");
inline const QString kKVTabCull = QStringLiteral("cull");
inline const QString kKVTabJobs = QStringLiteral("jobs");

// The order in which the main window initialises its views and the controller enables them.
// The Test tab exists only in some runs: walkers skip a key without a tab.
inline const QStringList kKVTabKeys = {kKVTabTest, kKVTabJobs, kKVTabCull, kKVTabDevelop};
