// Opens the picture module (skelvor-pictures.so) the first time a picture
// needs converting, and keeps it open while the converter lives.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "package/picture_codecs.h"

namespace skelvor {

// Where the module is looked for, in order: beside the program (a build
// tree), where `make install` puts it relative to the program's folder,
// and the installed path; each place once.
std::vector<std::string> default_picture_modules();

class PictureModule {
public:
    explicit PictureModule(std::vector<std::string> places) : places_(std::move(places)) {}

    // The module's functions, loaded on the first call; nullptr when the
    // module cannot be loaded, and problem() says why, naming every place
    // looked at. A program linked
    // with the functions themselves (the tests, the fuzz targets) uses
    // them and opens nothing.
    const PictureCodecs* codecs();
    const std::string& problem() const { return problem_; }

private:
    struct Closer {
        void operator()(void* handle) const;
    };
    std::vector<std::string> places_;
    bool tried_ = false;
    std::unique_ptr<void, Closer> handle_;
    const PictureCodecs* codecs_ = nullptr;
    std::string problem_;
};

}  // namespace skelvor
