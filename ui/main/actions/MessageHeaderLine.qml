// The 38-px header line of one message in the reader: avatar, the sender's
// name over one line of detail, the signature and encryption badges, the
// date, the details toggle and the button of the message's action menu.
import QtQuick
import QtQuick.Layouts
import Kelvaran.Globals as K
import Kelvaran.Widgets

Item {
    id: root
    objectName: "message_header_line"
    property var message
    readonly property int lang: K.Language.language
    readonly property string name_text: message && message.from_name !== "" ? message.from_name
                                                                            : K.SharedTexts.unknown_sender_text(lang)
    readonly property bool has_details: !!message && !!message.detail_rows && message.detail_rows.length > 0
    // The action menu is opened by the pane that hosts every card, at the
    // place this line asks for.
    signal menu_requested(real x, real y)

    implicitHeight: 38

    RowLayout {
        y: (root.height - 38) / 2
        width: root.width
        height: 38
        spacing: 10

        Item {
            Layout.preferredWidth: 34
            Layout.preferredHeight: 38
            Avatar {
                y: 2
                size: 34
                initials: root.message ? root.message.avatar_text : ""
                color: root.message ? root.message.avatar_color : K.Palette.colors.accent_fixed
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 38
            Column {
                width: parent.width
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    objectName: "reader_from"
                    width: parent.width
                    // The entry's name as it is, the user's own included;
                    // only an empty one is "Unknown sender".
                    text: root.name_text
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: K.Palette.colors.text_primary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    objectName: "reader_from_detail"
                    width: parent.width
                    // Hidden, not removed: the name keeps its place.
                    opacity: shown ? 1 : 0
                    readonly property bool shown: root.message !== undefined && root.message !== null
                                                  && root.message.from_detail !== root.message.from_name
                    text: root.message ? root.message.from_detail : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 12
                    color: K.Palette.colors.text_muted
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Accessible.ignored: !shown || text === ""
                }
            }
        }
        Loader {
            active: !!root.message && root.message.signature_state === 0
            visible: active
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            sourceComponent: SecurityBadge {
                objectName: "header_shield_badge"
                kind: 0
                summary: root.message.shield_title
                label: K.SharedTexts.signature_details_text(root.lang)
                onClicked: K.Reader.security_details_requested(root.message.index)
            }
        }
        Loader {
            active: !!root.message && root.message.encryption_state === 3
            visible: active
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            sourceComponent: SecurityBadge {
                objectName: "header_lock_badge"
                kind: 3
                icon: root.message.decrypted ? "lock_open" : "lock"
                summary: root.message.lock_title
                label: K.SharedTexts.signature_details_text(root.lang)
                onClicked: K.Reader.security_details_requested(root.message.index)
            }
        }
        Text {
            objectName: "reader_date"
            Layout.preferredHeight: 38
            verticalAlignment: Text.AlignVCenter
            text: root.message ? root.message.date_text : ""
            textFormat: Text.PlainText
            font.pointSize: 12.5 * 0.75
            color: K.Palette.colors.text_muted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Loader {
            active: root.has_details
            visible: active
            Layout.preferredWidth: item ? item.width : 0
            Layout.preferredHeight: 28
            sourceComponent: DetailsToggleChip {
                objectName: "header_details_toggle"
                expanded: root.message.details_shown
                onClicked: K.Reader.toggle_message_details(root.message.index)
            }
        }
        Loader {
            id: actions
            active: !!root.message && !root.message.hide_actions
            visible: active
            Layout.preferredWidth: 32
            Layout.preferredHeight: 32
            sourceComponent: TooltipIconButton {
                objectName: "reader_message_actions"
                icon: "more_horizontal"
                tooltip: K.ActionTexts.message_actions_for(root.message.from_name, root.lang)
                onClicked: {
                    const at = mapToItem(root, 0, 0)
                    root.menu_requested(Math.max(0, at.x + 32 - 252), at.y + 32)
                }
            }
        }
    }
}
