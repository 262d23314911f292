// Typed UTF-8 of any kind becomes Windows-1252 and is cut to a 255-byte short
// string: at most one byte per input byte, plain ASCII kept as it is, every
// byte a character of the code page, and the field's bytes after the text zero.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "framework/dialogs/dialogs.h"
#include "framework/gdi/font.h"
#include "highscores/HighScores.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view utf8(reinterpret_cast<const char*>(data), size);
    const std::string text = platform::Utf8ToCp1252(utf8);
    if (text.size() > utf8.size()) std::abort();
    bool ascii = true;
    for (const char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii && text != utf8) std::abort();
    // The code page leaves five bytes unassigned; none may come out.
    for (const char c : text)
        if (c != 0 && platform::Cp1252ToUnicode(static_cast<uint8_t>(c)) == 0) std::abort();

    Unit1::ShortStringField field;
    field.bytes.fill(0xAA);
    field.Assign(text);
    const size_t kept = std::min<size_t>(text.size(), 255);
    if (field.Length() != kept || field.Text() != text.substr(0, kept)) std::abort();
    for (size_t k = kept + 1; k < field.bytes.size(); ++k)
        if (field.bytes[k] != 0) std::abort();
    return 0;
}
