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
    IMG_COUNT = 10,
};

QIcon ToolbarIcon(int image);

// Header images: 0 no sort, 1 ascending, 2 descending.
QIcon SortHeaderIcon(int image);
