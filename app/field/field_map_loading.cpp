// A new map for the session: an image picked from disk or one downloaded from the outside map
// catalogue. Either one is decoded and checked before the session changes.

#include "app/field/field_map_loading.h"
#include "app/field/field_controller.h"
#include "app/texts/ui_copy.h"
#include "base/atomic_file_writer.h"
#include "base/errors.h"
#include "base/flush_line.h"
#include "base/seams/file_dialogs.h"
#include "base/seams/image_file_decoder.h"
#include "core/kvt/kvt_exchange.h"

namespace korvalt {

std::string skarboTempFileName(std::string_view downloadName) {
    // Only the last path component counts: a name from a web address must not lead the file
    // out of the temporary folder.
    std::string_view base = downloadName;
    if (const auto slash = base.find_last_of("/\\"); slash != std::string_view::npos) {
        base = base.substr(slash + 1);
    }
    std::string name;
    name.reserve(base.size());
    for (const char c : base) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        name.push_back(plain ? c : '_');
    }
    while (!name.empty() && name.front() == '.') {
        name.erase(name.begin());
    }
    if (name.size() > kMaxSkarboFileNameChars) {
        name.resize(kMaxSkarboFileNameChars);
    }
    if (name.empty()) {
        name = "skarbo_map.jpg";
    }
    return "kvt_" + name;
}

namespace {

template <class Decode>
DecodedImage decodeMap(const Decode& decode) {
    DecodedImage image;
    try {
        image = decode();
    } catch (const ImageDecodeError& e) {
        // The decoder refuses an oversized image before it takes any memory; the user is told
        // in the words of the map.
        if (std::string_view(e.what()).starts_with("The image is too large")) {
            throw ImageDecodeError(kMapImageTooLargeMessage);
        }
        throw;
    }
    if (image.width > kMaxDecodedImageSide || image.height > kMaxDecodedImageSide) {
        throw ImageDecodeError(kMapImageTooLargeMessage);
    }
    return image;
}

}  // namespace

DecodedImage decodeMapImage(const ImageDecoder& decoder, std::string_view bytes) {
    return decodeMap([&] { return decoder.decode(bytes); });
}

DecodedImage decodeMapImageFile(const ImageDecoder& decoder, const std::filesystem::path& file) {
    return decodeMap([&] { return decodeImageFile(decoder, file); });
}

void FieldController::loadMapFile(const std::filesystem::path& file,
                                  std::function<void(std::exception_ptr failure)> done) {
    // After every save asked before: a save of the old session never lands after the new map.
    // When the screen goes before its turn comes, the map the user picked is still loaded and
    // saved then (its set is switched in here), not dropped unsaid.
    const auto step = [this, file, done = std::move(done)](SaveTurn turn) {
        const auto finish = [this, turn, done](std::exception_ptr failure) {
            turn.end();
            if (!disposed_) {
                done(failure);
            } else if (failure) {
                std::rethrow_exception(failure);
            }
        };
        // The turn goes on until the set is written: a long session's aside.
        try {
            setBackgroundFile(file, turn, [finish] { finish(nullptr); });
        } catch (...) {
            finish(std::current_exception());
        }
    };
    writer_.inTurn(step, step);
}

void FieldController::onFile() {
    services_.fileDialogs.pickImage(
        ImageSource::gallery, guarded([this](FilePick pick) {
            if (pick.status == FilePick::Status::cancelled || !shown()) {
                return;
            }
            const std::string name =
                pick.file.name.empty() ? pick.file.path.filename().string() : pick.file.name;
            // A map the session could never carry out again is refused by its size, unread, and
            // told with the bound of a map, also when the dialog refused it for its own.
            if (const auto over = pickedFileOverBound(pick, kMaxMapFileBytes, kPickedMapPart)) {
                toast(copy().sizeRefusal(UiCopy::SizeRefusedStep::loadMap, *over, name));
                return;
            }
            if (!pick.ok()) {
                toast(pick.message);
                return;
            }
            loadMapFile(pick.file.path, [this, name](std::exception_ptr failure) {
                try {
                    if (failure) {
                        std::rethrow_exception(failure);
                    }
                } catch (const SizeBoundError& e) {
                    toastFailure(copy().sizeRefusal(UiCopy::SizeRefusedStep::loadMap, e, name));
                    return;
                } catch (const std::exception& e) {
                    // The map, its saved file and the course are untouched; the user learns
                    // which file was refused and why: a disk that refused the map's copy by its
                    // cause in the screen's language, as a refused save is told.
                    const WriteFailure refused = writeFailureOf(e);
                    toastFailure((s_.scenario.lang == HelpLang::ru ? "Карта не загружена: "
                                                                   : "Map not loaded: ") +
                                 name + ": " +
                                 copy().writeFailureDetail(refused.what, refused.code));
                    return;
                }
                toast(s_.scenario.lang == HelpLang::ru ? "Карта загружена из файла"
                                                       : "Map loaded from file");
                tellHeldCourse();
            });
        }));
}

void FieldController::onSkarbo() {
    const bool ru = s_.scenario.lang == HelpLang::ru;
    toast(ru ? "skarbo: проверка доступа…" : "skarbo: checking access…");
    // One client per screen: its transport drops the calls still pending when the screen goes.
    if (!skarboClient_) {
        skarboTransport_ = services_.makeHttpTransport();
        skarboClient_ = std::make_unique<SkarboClient>(
            *skarboTransport_,
            services_.mapCatalogOrigin.value_or(std::string(skarboDefaultOrigin())));
    }
    skarboClient_->probeAccess(guarded([this, ru](bool reachable) {
        if (!shown() || !skarboClient_) {
            return;
        }
        if (!reachable) {
            toast(ru ? "skarbo недоступен (нет сети или сайт не отвечает)"
                     : "skarbo unavailable (no network or site down)");
            return;
        }
        ports_.browseSkarboMaps(
            *skarboClient_, ru, guarded([this, ru](std::optional<SkarboDownload> download) {
                if (!download || !shown()) {
                    return;
                }
                const std::string name =
                    download->fileName.empty() ? std::string("skarbo_map.jpg") : download->fileName;
                const auto failed = [this, name](const std::exception& e) {
                    const WriteFailure refused = writeFailureOf(e);
                    toastFailure("skarbo: " + name + ": " +
                                 copy().writeFailureDetail(refused.what, refused.code));
                };
                std::filesystem::path file;
                try {
                    // Checked before anything is written: a broken or oversized download
                    // leaves the temporary folder and the session as they were.
                    decodeMapImage(services_.images, download->bytes);
                    const auto folder = services_.folders.temporary();
                    std::filesystem::create_directories(folder);
                    file = folder / skarboTempFileName(download->fileName);
                    writeFileAtomically(file, download->bytes);
                } catch (const std::exception& e) {
                    failed(e);
                    return;
                }
                loadMapFile(file, [this, ru, failed, name,
                                   label = download->entry.label()](std::exception_ptr failure) {
                    try {
                        if (failure) {
                            std::rethrow_exception(failure);
                        }
                    } catch (const SizeBoundError& e) {
                        toastFailure(copy().sizeRefusal(UiCopy::SizeRefusedStep::loadMap, e, name));
                        return;
                    } catch (const std::exception& e) {
                        failed(e);
                        return;
                    }
                    toast((ru ? "Карта из skarbo: " : "Map from skarbo: ") + label);
                    tellHeldCourse();
                });
            }));
    }));
}

}  // namespace korvalt
