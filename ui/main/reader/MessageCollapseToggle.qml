// The one-line header of a message of the conversation, which is also its
// expand and collapse button: chevron, avatar, sender, address, the start
// of the text while collapsed, indicators and date.
import QtQuick
import QtQuick.Layouts
import Kelvaran.Globals as K
import Kelvaran.Widgets

Item {
    id: root
    objectName: "reader_toggle"
    property var entry
    readonly property int lang: K.Language.language
    readonly property bool expanded: entry ? entry.expanded : false
    readonly property bool from_me: entry ? entry.from_me : false
    readonly property string sender_name: entry ? entry.from_name : ""
    readonly property string sender_address: entry ? entry.from_detail : ""

    implicitHeight: 44

    // A row too narrow for everything narrows the address first, then the
    // sender (to 24 px) and last the date (to 40 px), each cut with an
    // ellipsis: no text runs past the card's edge. The icons and the gaps
    // between the shown items take their room first.
    readonly property real row_width: root.width - 24
    readonly property int shown_items: 4 + (avatar.visible ? 1 : 0) + (address.visible ? 1 : 0)
                                       + (clip_icon.visible ? 1 : 0) + (shield_icon.visible ? 1 : 0)
                                       + (lock_icon.visible ? 1 : 0)
    readonly property real text_room: Math.max(0, row_width - 14 - (avatar.visible ? 24 : 0)
                                               - 13 * ((clip_icon.visible ? 1 : 0) + (shield_icon.visible ? 1 : 0)
                                                       + (lock_icon.visible ? 1 : 0))
                                               - 8 * (shown_items - 1))
    readonly property real date_width: Math.min(date.implicitWidth,
                                                Math.max(40, text_room - Math.min(sender.implicitWidth, 24)))
    readonly property real sender_width: Math.min(sender.implicitWidth, Math.max(Math.min(sender.implicitWidth, 24),
                                                                                  text_room - date_width))
    readonly property real address_width: address.visible
                                          ? Math.min(address.implicitWidth, Math.max(0, text_room - date_width - sender_width))
                                          : 0

    // What a press does, and what the button is named: the sender as the
    // line shows it ("Me", "Unknown sender"), then the text.
    readonly property string toggle_description: expanded ? K.SharedTexts.collapse_message_label(lang)
                                                          : K.SharedTexts.expand_message_label(lang)
    readonly property string accessible_summary: sender.text + " " + (entry ? entry.snippet : "")

    Accessible.role: Accessible.Button
    Accessible.name: accessible_summary
    // Qt 6.4 cannot set the expanded state from QML: an open message is
    // reported as checked, and the description says what a press does.
    Accessible.checkable: true
    Accessible.checked: expanded
    Accessible.description: toggle_description
    Accessible.onPressAction: K.Reader.toggle_entry_expanded(root.entry.index)

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: area.containsMouse ? K.Palette.colors.hover_background : "transparent"
    }

    RowLayout {
        x: 12
        y: (root.height - 44) / 2
        width: root.width - 24
        height: 44
        spacing: 8
        Icon {
            source: root.expanded ? "chevron_down" : "chevron_right"
            size: 14
            tint: K.Palette.colors.text_secondary
            Layout.alignment: Qt.AlignVCenter
        }
        Avatar {
            id: avatar
            visible: !root.from_me
            size: 24
            initials: root.entry ? root.entry.avatar_text : ""
            color: root.entry ? root.entry.avatar_color : K.Palette.colors.accent_fixed
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            Layout.alignment: Qt.AlignVCenter
        }
        Text {
            id: sender
            text: root.from_me ? K.SharedTexts.me_label(root.lang)
                  : (root.sender_name !== "" ? root.sender_name : K.SharedTexts.unknown_sender_text(root.lang))
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: K.Palette.colors.text_primary
            Layout.preferredWidth: root.sender_width
            Layout.fillWidth: false
            Layout.alignment: Qt.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            id: address
            objectName: "reader_toggle_address"
            visible: !root.from_me && root.sender_address !== "" && root.sender_address !== root.sender_name
            // A collapsed row too narrow for a useful part of the address
            // leaves it out.
            opacity: root.expanded || width > 40 ? 1 : 0
            text: root.sender_address
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 12
            color: K.Palette.colors.text_secondary
            Layout.preferredWidth: root.address_width
            Layout.fillWidth: false
            Layout.alignment: Qt.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Accessible.ignored: !visible || opacity === 0
        }
        Text {
            objectName: "reader_toggle_preview"
            visible: !root.expanded
            text: root.entry ? root.entry.snippet : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 13
            color: K.Palette.colors.text_secondary
            Layout.fillWidth: true
            Layout.preferredWidth: 0
            Layout.minimumWidth: 0
            Layout.alignment: Qt.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Accessible.ignored: !visible
        }
        Item {
            visible: root.expanded
            Layout.fillWidth: true
        }
        Icon {
            id: clip_icon
            objectName: "reader_toggle_clip"
            visible: root.entry ? root.entry.has_attachments : false
            source: "paperclip"
            size: 13
            tint: K.Palette.colors.text_secondary
            Layout.alignment: Qt.AlignVCenter
        }
        Icon {
            id: shield_icon
            objectName: "reader_toggle_shield"
            // The level of the message's signature chip: only a signature
            // the chip calls verified earns the green shield here.
            visible: root.entry ? root.entry.signature_kind === 0 : false
            source: "shield_check"
            size: 13
            tint: K.Palette.colors.success_text
            Layout.alignment: Qt.AlignVCenter
        }
        Icon {
            id: lock_icon
            objectName: "reader_toggle_lock"
            // Encrypted with tamper protection, as the encryption chip says.
            visible: root.entry ? root.entry.encryption_level === 3 : false
            source: "lock"
            size: 13
            tint: K.Palette.colors.badge_accent_3
            Layout.alignment: Qt.AlignVCenter
        }
        Text {
            id: date
            text: root.entry ? root.entry.aside_text : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 12
            color: K.Palette.colors.text_secondary
            Layout.preferredWidth: root.date_width
            Layout.fillWidth: false
            Layout.alignment: Qt.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: K.Reader.toggle_entry_expanded(root.entry.index)
    }

    // Reached by Tab, pressed by Space or Return, with the kit's ring while
    // it holds the keyboard; a click leaves the keyboard where it was.
    activeFocusOnTab: enabled
    Keys.onPressed: function(event) {
        if (!KeyPress.presses(event)) return
        event.accepted = true
        K.Reader.toggle_entry_expanded(root.entry.index)
    }
    Loader {
        anchors.fill: parent
        active: root.activeFocus
        sourceComponent: FocusRing { corner_radius: 16 }
    }
}
