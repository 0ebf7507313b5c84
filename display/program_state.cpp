#include "display/program_state.hpp"

#include "runtime/core/failure.hpp"

namespace glyphpad {

std::int16_t sound_on = 0;
PaintOriginType PaintOrigin;
KeyString current_key;
KeyString next_key;
CellStringsType CellStrings;

std::string_view CellStringsType::get(int index, std::source_location where) const {
    if (index < 0 || index > 1) raise_failure(Failure::subscript_out_of_range, where);
    return {&texts_[static_cast<std::size_t>(index)], 1};
}

void CellStringsType::set(int index, char text, std::source_location where) {
    if (index < 0 || index > 1) raise_failure(Failure::subscript_out_of_range, where);
    texts_[static_cast<std::size_t>(index)] = text;
}

void reset_program_state() {
    sound_on = 0;
    PaintOrigin = {};
    current_key = {};
    next_key = {};
    CellStrings = {};
}

}  // namespace glyphpad
