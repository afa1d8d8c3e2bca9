// Under a painted page the dark theme can adapt: switches this one message
// between its adaptation and its own colours. The label follows the
// message's row once the reader has painted it again.
import QtQuick
import Kelvaran.Globals as K

Item {
    id: root
    property var entry
    readonly property int lang: K.Language.language

    implicitHeight: 24
    TextLinkButton {
        objectName: "reader_dark_link"
        text: root.entry.dark_applied ? K.SharedTexts.show_original_label(root.lang)
                                      : K.SharedTexts.adapt_dark_label(root.lang)
        onClicked: K.Reader.toggle_dark_adaptation(root.entry.index)
    }
}
