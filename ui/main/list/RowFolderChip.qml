// The neutral chip of a search result naming the folder its message lies
// in, the special folders under their translated names.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

TagBadge {
    property string folder_role: ""
    property string folder_name: ""
    text: SharedTexts.folder_display_name(folder_role, folder_name, Language.language)
}
