// The files the first screens read before any download of the background manifests: they head
// manifest 0 (CONST_MANIFEST0_HEAD) and are written from here, so that the road sandbox and
// the tests serve the same bytes: the interface's form file, the sound system's category and
// environment files, the model effects file, the announcement file, the licence texts, the
// login screens' art, the shell's cursors, dialog icons, list marker, title-bar buttons and the
// login screen's logo, the composite data file with the icon placeholders and the environment
// cube, the composite base parts the select screen's characters are made of, the pregame
// scene's models, textures and first music, the character select screen's art, and the string
// files of the default text language. (The portal library of the head is the road's own
// library, signed by the sandbox.)
#pragma once

#include <map>
#include <string>

#include "Base/Rtl/Types.h"

// The interface's form file (base 96337): the layouts "SCREEN", "UiRoot", "UiOptions", the
// login screen's "ActFrLogin", "ActDlgLogin", "ActCtlLogin" and "ActCtlChangeEmail", the
// pregame's "UiPregame", the character select screen's "UiCharSelect" and the attribute list's
// rows ("Attributes-ListItem"), as a UTF-16 profile with its byte-order mark.
std::string CbUiFormFile();

constexpr u32 CB_ANNOUNCEMENT_FILE = 10;

// A licence text (UTF-16 with its byte-order mark) by archive file; empty for another file.
std::string CbLicenceFile(u32 fileId);

// The contents of manifest 0's head, by base number.
std::map<u32, std::string> CbStartFiles();
