#pragma once
// The toolbar's 48 x 48 images and the list headers' sort images, drawn in
// code so that they stay sharp at any scale.

#include <QIcon>

enum ToolbarImage : int {
    IMG_ADD_FILES = 0,
    IMG_ADD_FOLDER = 1,
    IMG_ADD_FOLDER_SUBFOLDERS = 2,
    IMG_FORMAT_MP3 = 3,
    IMG_CONVERT = 4,
    IMG_OPTIONS = 5,
    IMG_DOWNLOAD = 6,
    IMG_HELP = 7,
    IMG_ABOUT = 8,
    IMG_FORMAT_WMA = 9,
    IMG_FORMAT_FLAC = 10,
    IMG_FORMAT_OPUS = 11,
    IMG_FORMAT_VORBIS = 12,
    IMG_FORMAT_AAC = 13,
    IMG_FORMAT_ALAC = 14,
    IMG_FORMAT_WAV = 15,
    IMG_FORMAT_AIFF = 16,
    IMG_COUNT = 17,
};

// The Format button's image for an output format code; -1 for none.
int FormatImage(int code);

QIcon ToolbarIcon(int image);

// Header images: 0 no sort, 1 ascending, 2 descending.
QIcon SortHeaderIcon(int image);
