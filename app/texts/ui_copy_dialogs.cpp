/*
 * Supplies the titles and the image filter of file dialogs as views of string literals, chosen by
 * `pick` for the object's language.
 */
#include <string_view>

#include "app/texts/ui_copy.h"

namespace korvalt {

std::string_view UiCopy::fileDialogTitle(FileDialogTitle which) const {
    switch (which) {
        case FileDialogTitle::open:
            return pick("Open", "Открыть");
        case FileDialogTitle::saveAs:
            return pick("Save as", "Сохранить как");
        case FileDialogTitle::chooseFolder:
            return pick("Choose a folder", "Выбор папки");
        case FileDialogTitle::openImage:
            return pick("Open image", "Открыть изображение");
        case FileDialogTitle::choosePhoto:
            return pick("Choose a photo", "Выбор фото");
        case FileDialogTitle::saveCopyAs:
            return pick("Save a copy as…", "Сохранить копию как…");
    }
    // Reached just by a value outside the enumerators, which then reads as a plain open dialog.
    return pick("Open", "Открыть");
}

std::string_view UiCopy::fileDialogImageFilter() const {
    // Patterns are listed in both letter cases so that case-sensitive matching still shows
    // PHOTO.JPG; keep them identical in both languages.
    return pick("Images (*.jpg *.jpeg *.png *.JPG *.JPEG *.PNG)",
                "Изображения (*.jpg *.jpeg *.png *.JPG *.JPEG *.PNG)");
}

}  // namespace korvalt
