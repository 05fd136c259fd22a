#pragma once
// What the FreeType-based checkers share: FreeType's error texts, and a
// TrueType face opened with a chosen interpreter version, released with it.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H
#include FT_FONT_FORMATS_H

#include <cstdio>
#include <string>

namespace freetype_support {

// FreeType's own message table; FT_Error_String is empty unless the library
// was built with error strings, which distributions usually leave out.
#undef FTERRORS_H_
#define FT_ERRORDEF(e, v, s) {e, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST {0, nullptr}};
inline const struct {
    int code;
    const char* text;
} freetypeErrors[] =
#include FT_ERRORS_H

inline std::string errorText(FT_Error error) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(error));
    std::string text = std::string("FreeType error ") + code;
    for (const auto& entry : freetypeErrors) {
        if (entry.text && entry.code == error) return text + " (" + entry.text + ")";
    }
    return text;
}

class TrueTypeFace {
public:
    TrueTypeFace() = default;
    TrueTypeFace(const TrueTypeFace&) = delete;
    TrueTypeFace& operator=(const TrueTypeFace&) = delete;
    ~TrueTypeFace() {
        if (face_) FT_Done_Face(face_);
        if (library_) FT_Done_FreeType(library_);
    }

    // Starts FreeType with the interpreter version and opens the font;
    // returns what went wrong, or an empty text.
    std::string open(const char* path, FT_UInt version) {
        FT_Error error = FT_Init_FreeType(&library_);
        if (error) return "cannot start FreeType: " + errorText(error);
        error = FT_Property_Set(library_, "truetype", "interpreter-version", &version);
        if (error) return "interpreter version " + std::to_string(version) + " is not available: " + errorText(error);
        error = FT_New_Face(library_, path, 0, &face_);
        if (error) {
            face_ = nullptr;
            return std::string(path) + ": cannot open the font: " + errorText(error);
        }
        if (!FT_IS_SFNT(face_) || std::string(FT_Get_Font_Format(face_)) != "TrueType")
            return std::string(path) + ": not a TrueType font";
        return {};
    }

    FT_Face face() const { return face_; }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

}  // namespace freetype_support
