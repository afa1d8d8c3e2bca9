// The settings window's scroll bar: the shared thin bar.
import Kelvaran.Widgets

ThinScrollBar {}
