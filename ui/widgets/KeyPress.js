// The keyboard side of the kit's buttons: which keys press the button that
// holds the keyboard, and its focus ring while it holds it.
.pragma library

// Space, Return or the keypad's Enter, with no modifier.
function presses(event) {
    const plain = (event.modifiers & ~Qt.KeypadModifier) === Qt.NoModifier
    return plain && (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
}

// Makes the button's ring from `ring_component` as it takes the keyboard and
// drops it as it loses it: a button nobody reaches by Tab has no part more.
function follow_focus(button, ring_component) {
    if (button.activeFocus && !button.focus_ring) {
        button.focus_ring = ring_component.createObject(button)
    } else if (!button.activeFocus && button.focus_ring) {
        button.focus_ring.destroy()
        button.focus_ring = null
    }
}
