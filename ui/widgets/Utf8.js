// The core speaks of places in a text as UTF-8 byte offsets; QML's text
// inputs count UTF-16 code units. One conversion for every input that takes
// a selection or a cursor place from the core. Views reach it as Utf8
// through their import of Kelvaran.Widgets.
.pragma library

// The UTF-16 index of the character boundary at or after `offset` bytes
// into `text` (past the end: the text's length; below zero: 0).
function index_at_byte(text, offset) {
    let bytes = 0
    let i = 0
    while (i < text.length && bytes < offset) {
        const c = text.codePointAt(i)
        bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4
        i += c > 0xffff ? 2 : 1
    }
    return i
}
