#pragma once

#include <QString>

// What the program keeps for the user alone (its application data, logs, looks, the analyses
// beside a catalog, caches) is made private whatever the process's umask: folders 0700 (owner
// only), files 0600. The one place that decides it; the path layer, the log, the stores and the
// file writers call it. Links are never followed and what another user owns is left alone.
// On a platform whose folders are private by their access lists (Windows' user profile),
// the calls only create folders.

// Creates the folder and its missing parents, each one it creates 0700; an existing folder (of an
// older version, made under a permissive umask) is made private as well. Its contents are left
// as they are. 0, or kHXStatusIOError when it cannot be made (a file holds its name).
// outError (may be null) says why it failed, in the system's words.
int HXCreatePrivateFolder(const QString& inPath, QString* outError = nullptr);

// Makes an existing file private, or a folder and everything in it. Making private takes the
// group's and others' permissions away (a folder 0755 becomes 0700, a file 0644 becomes 0600) and
// leaves the owner's as they are. 0; kHXStatusNotFound for a missing path; kHXStatusIOError when
// a mode of the user's own item cannot be set.
int HXMakePrivate(const QString& inPath);

// The mode of a folder it makes, for the platforms that have modes.
constexpr unsigned kHXPrivateFolderMode = 0700;
