// The book window's art, drawn here: the page papers of each book type and the letter, the
// turning sheet's shadow strips and corner, the close, contents and check buttons, the book's
// scroll bar and cursor, the album's cover and slot, and a picture for every plain page picture
// and cover of the books' tables (64 x 128, the page's window on it in the top 60 x 83). ATEX
// files, one level; the device book's model with its one animation. Also the three page sounds (a turn, the start of a run of pages, a page
// falling back), quiet streams as the builder's other sounds are.
#pragma once

#include <map>
#include <string>

#include "Base/Rtl/Types.h"

// Every file by its id.
std::map<u32, std::string> CbBookArtFiles();
std::map<u32, std::string> CbBookSoundFiles();
