// The on/off switch of a setting line: the shared switch, which reports the
// opposite of `checked` on a click or an accessible press or toggle, and
// which the page moves once the change is stored.
import Kelvaran.Widgets

ToggleSwitch {}
