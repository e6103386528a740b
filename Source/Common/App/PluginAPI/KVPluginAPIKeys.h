/*
 * Gives the command methods one shared spelling for the JSON names they put into requests and look
 * up in replies. A request holds its command name under "cmd" with its members beside it, and some
 * members, such as "module_name", are used in both directions. The constants are inline, so the
 * source files that include this header share one object for each. A changed value still compiles,
 * but the other end of the link would no longer recognise the name, so both ends must change
 * together.
 */
#pragma once

#include <QString>

// The link protocol's vocabulary: command names, message names and member keys, exactly as
// they go on the wire.
namespace KVPluginAPIKeys {

// Commands ("cmd").
inline const QString kCmd = QStringLiteral("cmd");
inline const QString kSetServerPort = QStringLiteral("set_server_port");
// This command and the next three go out through sendDevelopPush(), which hands its callers no
// reply document.
inline const QString kSetTargetPhotoSettingsDevelop = QStringLiteral("set_target_photo_settings_develop");
inline const QString kSelectMaskDevelop = QStringLiteral("select_mask_develop");
inline const QString kDeleteMaskDevelop = QStringLiteral("delete_mask_develop");
inline const QString kResetAllDevelopAdjustments = QStringLiteral("reset_all_develop_adjustments");
// Sent write-only by setModule(), so no reply is read for it.
inline const QString kSetModule = QStringLiteral("set_module");
// applyStyle() and applyDefaultWB() call settleWait() before sending this command and the next.
inline const QString kApplyStyle = QStringLiteral("apply_style");
inline const QString kApplyDefaultWB = QStringLiteral("apply_default_wb");
// Its successful reply is a bare array of masks, not an object with a "mask_array" member.
inline const QString kBatchPhotoSettingsDatabase = QStringLiteral("batch_photo_settings_database");
inline const QString kUpdateAISettings = QStringLiteral("update_ai_settings");
inline const QString kSetCrop = QStringLiteral("set_crop");
// Sent through sendAsyncCommand(): the settings are read from the completion document, not from a
// direct reply.
inline const QString kGetAllPhotoSettingsDatabase = QStringLiteral("get_all_photo_settings_database");
inline const QString kGetLooks = QStringLiteral("get_looks");
inline const QString kGetPhotosInfo = QStringLiteral("get_photos_info");
inline const QString kGetPhotoCount = QStringLiteral("get_photo_count");
inline const QString kGetPhotoIds = QStringLiteral("get_photo_ids");
inline const QString kGetActiveSources = QStringLiteral("get_active_sources");
inline const QString kGetKavoraPresets = QStringLiteral("get_kavora_presets");
inline const QString kSelectPhoto = QStringLiteral("select_photo");
inline const QString kSetSelectedPhotos = QStringLiteral("set_selected_photos");
inline const QString kApplyValues = QStringLiteral("apply_values");
inline const QString kApplyLook = QStringLiteral("apply_look");
inline const QString kGetViewInfo = QStringLiteral("get_view_info");
inline const QString kSetView = QStringLiteral("set_view");
inline const QString kGetCatalogPath = QStringLiteral("get_catalog_path");
inline const QString kStartPeriodic = QStringLiteral("start_periodic");
inline const QString kRotate = QStringLiteral("rotate");
inline const QString kUndo = QStringLiteral("undo");
inline const QString kRedo = QStringLiteral("redo");
inline const QString kGetUndoStatus = QStringLiteral("get_undo_status");
// This command and the next also go through sendAsyncCommand(), and exportPhotos() reads its
// results from the completion.
inline const QString kExportPhotos = QStringLiteral("export_photos");
inline const QString kExportLumivaneData = QStringLiteral("export_lumivane_data");

// Incoming messages ("message").
inline const QString kMessage = QStringLiteral("message");
inline const QString kTargetPhotoChanged = QStringLiteral("target_photo_changed");
inline const QString kTargetSettingsChanged = QStringLiteral("target_settings_changed");
inline const QString kExportComplete = QStringLiteral("export_complete");
// Ends in "completed", while the export message above ends in "complete"; the two endings are not
// interchangeable.
inline const QString kGetAllPhotoSettingsDatabaseCompleted = QStringLiteral("get_all_photo_settings_database_completed");
inline const QString kActiveSourceChanged = QStringLiteral("active_source_changed");
inline const QString kActiveSource = QStringLiteral("active_source");

// Members.
inline const QString kJobID = QStringLiteral("job_id");
inline const QString kServerPort = QStringLiteral("server_port");
// Used both ways: setModule() sends it and getViewInfo() reads it from the reply.
inline const QString kModuleName = QStringLiteral("module_name");
inline const QString kSecondaryViewName = QStringLiteral("secondary_view_name");
inline const QString kViewName = QStringLiteral("view_name");
// getCatalogPath() treats an empty or missing value as a failure.
inline const QString kPath = QStringLiteral("path");
inline const QString kDirection = QStringLiteral("direction");
inline const QString kCanUndo = QStringLiteral("can_undo");
inline const QString kCanRedo = QStringLiteral("can_redo");

// Members of the photo, develop and export commands.
inline const QString kWhichPhotosDesc = QStringLiteral("which_photos_desc");
inline const QString kKeys = QStringLiteral("keys");
inline const QString kInfos = QStringLiteral("infos");
inline const QString kSuperSelectedPhotoID = QStringLiteral("super_selected_photo_id");
inline const QString kNumPhotos = QStringLiteral("num_photos");
// Plural, holding an array of ids; "photo_id" below holds a single id as a string.
inline const QString kPhotoIDs = QStringLiteral("photo_ids");
inline const QString kPresetInfos = QStringLiteral("preset_infos");
inline const QString kPresetName = QStringLiteral("preset_name");
// exportPhotos() adds this member just when the settings carry a uuid, so it can be absent from a
// request.
inline const QString kUuid = QStringLiteral("uuid");
inline const QString kSelectMethod = QStringLiteral("select_method");
inline const QString kPhotos = QStringLiteral("photos");
inline const QString kPhotoID = QStringLiteral("photo_id");
inline const QString kMetaData = QStringLiteral("meta_data");
inline const QString kRating = QStringLiteral("rating");
// This key and the next are in camel case, unlike the underscore names around them. JSON member
// lookup is case-sensitive, so "pick_status" would find nothing.
inline const QString kPickStatus = QStringLiteral("pickStatus");
inline const QString kColorNameForLabel = QStringLiteral("colorNameForLabel");
inline const QString kLookInfo = QStringLiteral("look_info");
// Holds a flat object that maps setting names to values, both in the develop push and in the
// Lumivane export.
inline const QString kDevelopSettings = QStringLiteral("develop_settings");
inline const QString kMaskID = QStringLiteral("mask_id");
// Wraps the masks in the reply to "apply_style".
inline const QString kMaskArray = QStringLiteral("mask_array");
// applyStyle(), applyDefaultWB() and batchPhotoSettingsDatabase() fail as soon as this member is
// present, whatever its value. It may be text, an object or an array, and errorText() turns each
// into log text.
inline const QString kErrorMessage = QStringLiteral("error_message");
inline const QString kPresetUuid = QStringLiteral("preset_uuid");
inline const QString kCropAngle = QStringLiteral("crop_angle");
inline const QString kCropRect = QStringLiteral("crop_rect");
// Expected to be an object; for any other type getAllPhotoSettingsDatabase() returns an empty
// object.
inline const QString kRawPhotoSettings = QStringLiteral("raw_photo_settings");
inline const QString kExportSettings = QStringLiteral("export_settings");
// Read as an array from the export completion; a missing member reads as an empty one.
inline const QString kResults = QStringLiteral("results");
inline const QString kFolder = QStringLiteral("folder");
inline const QString kName = QStringLiteral("name");
// exportLumivaneData() sends 512 here together with a false "resize_long_edge".
inline const QString kMaxSize = QStringLiteral("max_size");
inline const QString kResizeLongEdge = QStringLiteral("resize_long_edge");
inline const QString kFormat = QStringLiteral("format");
inline const QString kDepth = QStringLiteral("depth");
inline const QString kSinglePhoto = QStringLiteral("single_photo");

// Ports file members.
inline const QString kReceivePort = QStringLiteral("receive_port");
inline const QString kSenderPort = QStringLiteral("sender_port");
inline const QString kMessagePort = QStringLiteral("message_port");

// Module names of "set_module", views of "set_view", directions of "rotate".
inline const QString kModuleDevelop = QStringLiteral("develop");
// setModule() picks this for 1 and "develop" for 0.
inline const QString kModuleLibrary = QStringLiteral("library");
// The view names from here to "develop_before_after_vert" are plain strings to setView(), which
// forwards whatever it is given.
inline const QString kViewLoupe = QStringLiteral("loupe");
inline const QString kViewCompare = QStringLiteral("compare");
inline const QString kViewSurvey = QStringLiteral("survey");
inline const QString kViewGrid = QStringLiteral("grid");
inline const QString kViewDevelopLoupe = QStringLiteral("develop_loupe");
inline const QString kViewDevelopBefore = QStringLiteral("develop_before");
inline const QString kViewDevelopBeforeAfterVert = QStringLiteral("develop_before_after_vert");
// rotate() likewise forwards its direction unchecked, so callers should pass this constant or the
// next.
inline const QString kRotateLeft = QStringLiteral("left");
inline const QString kRotateRight = QStringLiteral("right");

} // namespace KVPluginAPIKeys
