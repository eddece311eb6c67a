#pragma once

// The ids of the main window's controls. The settings, preset and language files refer to the
// controls through their position in these rows, so the order of each row is fixed.

#include <array>

namespace bq::control {

inline constexpr int kOk = 1;
inline constexpr int kExit = 2;
inline constexpr int kAbort = 3;
inline constexpr int kGenerateList = 5;
inline constexpr int kFolderEdit = 1000;
inline constexpr int kDatabaseEdit = 1001;
inline constexpr int kTemplateEdit = 1002;
inline constexpr int kAddFileEdit = 1003;
inline constexpr int kFolderBrowse = 1004;
inline constexpr int kDatabaseBrowse = 1005;
inline constexpr int kAddFileBrowse = 1006;
inline constexpr int kDriveProgramEdit = 1007;
inline constexpr int kStartRename = 1008;
inline constexpr int kAddDatabase = 1009;
inline constexpr int kProgressBar = 1012;
inline constexpr int kDriveProgramBrowse = 1016;
inline constexpr int kMachineCombo = 1033;
inline constexpr int kStatusLine = 1034;
inline constexpr int kPresetList = 1038;
inline constexpr int kPresetAdd = 1039;
inline constexpr int kPresetDelete = 1040;
inline constexpr int kLanguageCombo = 1057;
inline constexpr int kDriveCombo = 1059;
inline constexpr int kPreview = 1061;    // beside the others: shows what a rename would do
inline constexpr int kUndo = 1062;       // puts back the latest run that moved something
inline constexpr int kImportDat = 1063;  // adds DAT files' titles to the database
inline constexpr int kPlaylists = 1064;  // check box: a playlist for each multi-disc game
inline constexpr int kVersionText = 0;   // a label without an id of its own

// The five edit fields in text-slot order.
inline constexpr std::array<int, 5> kEdits = {kFolderEdit, kTemplateEdit, kDatabaseEdit, kAddFileEdit,
                                              kDriveProgramEdit};
// The labels above them, same order ("EditBox" keys of a language file).
inline constexpr std::array<int, 5> kEditLabels = {1047, 1048, 1049, 1050, 1051};
// The twelve check boxes in check-slot order ("CheckBox" keys of presets and language files).
inline constexpr std::array<int, 12> kChecks = {1010, 1013, 1014, 1035, 1036, 1037, 1041, 1042, 1043, 1044, 1045, 1046};
// The seven command buttons ("Button" keys "0" to "6" of a language file).
inline constexpr std::array<int, 7> kButtons = {kStartRename,  kAddDatabase, kExit,        kPresetAdd,
                                                kPresetDelete, kAbort,       kGenerateList};
// The four browse buttons, all labelled by "Button" "REF".
inline constexpr std::array<int, 4> kBrowseButtons = {kFolderBrowse, kDatabaseBrowse, kAddFileBrowse,
                                                      kDriveProgramBrowse};
// The group boxes ("GroupBox" keys "0" to "5").
inline constexpr std::array<int, 6> kGroups = {1053, 1054, 1055, 1056, 1058, 1060};
// The three lists whose tooltips are "ToolTips" 2400 to 2402.
inline constexpr std::array<int, 3> kCombos = {kMachineCombo, kLanguageCombo, kDriveCombo};

}  // namespace bq::control
