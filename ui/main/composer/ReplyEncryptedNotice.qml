// The row that says the reply will be encrypted: a blue pill naming the
// scheme, then at most one note, that the copy kept in Sent will not be
// readable (no certificate or key of one's own) or else that the draft
// stays on this device.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

RowLayout {
    id: root
    // The width of the slot that holds the row.
    property real slot_width: 0
    readonly property real lang: Language.language
    readonly property color muted: Palette.colors.text_secondary
    objectName: "reply_security_encrypted"
    // The slot's whole width, 4 px of it before the first cell: the slot
    // may size the row itself, so the padding is a margin of that cell.
    width: root.slot_width
    height: 32
    spacing: 8
    Rectangle {
        Layout.leftMargin: 4
        Layout.preferredWidth: badge_text.implicitWidth + 34
        Layout.preferredHeight: 24
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 4
        radius: 12
        color: Palette.colors.badge_background_3
        Icon {
            x: 10
            y: 5.5
            source: "lock"
            size: 13
            tint: Palette.colors.badge_accent_3
        }
        Text {
            id: badge_text
            objectName: "reply_security_badge"
            textFormat: Text.PlainText
            x: 28
            anchors.verticalCenter: parent.verticalCenter
            text: SharedTexts.encrypted_reply_badge(root.lang).split("%1").join(Composer.encryption_scheme)
            font.pointSize: 12.5 * 0.75
            font.weight: Font.Bold
            color: Palette.colors.badge_accent_3
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    Loader {
        active: Composer.encryption_key_flag
        visible: active
        Layout.fillWidth: true
        Layout.preferredHeight: 32
        sourceComponent: Text {
            objectName: "reply_security_no_own_key"
            textFormat: Text.PlainText
            height: 32
            text: SharedTexts.sent_copy_unreadable_warning(root.lang)
            font.pointSize: 12.5 * 0.75
            color: Palette.colors.warning_text
            elide: Text.ElideRight
            maximumLineCount: 1
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    // The missing key of one's own says more than where the draft stays.
    Loader {
        active: Composer.draft_local_only && !Composer.encryption_key_flag
        visible: active
        Layout.fillWidth: true
        Layout.preferredHeight: 32
        sourceComponent: Text {
            objectName: "reply_security_draft_local"
            textFormat: Text.PlainText
            height: 32
            text: SharedTexts.encrypted_draft_local_text(root.lang)
            font.pointSize: 12.5 * 0.75
            color: root.muted
            elide: Text.ElideRight
            maximumLineCount: 1
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    Item {
        visible: !Composer.encryption_key_flag && !Composer.draft_local_only
        Layout.fillWidth: true
    }
}
