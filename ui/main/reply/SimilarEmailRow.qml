// One message found: the "less similar" heading above the first one under
// the threshold, then a card with its tick box, sender, date, subject and
// account. A click asks the logic to tick or untick it.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Column {
    id: row
    objectName: "similar_email_row"
    required property int index
    required property string account_label
    required property string similarity_text
    required property string subject
    required property string date_text
    required property string sender
    required property bool has_attachments
    required property bool checked
    required property bool first_less_similar
    spacing: 0

    // The line that starts the less similar messages.
    component LessSimilarHeading: Item {
        objectName: "less_similar_heading"
        Accessible.role: Accessible.StaticText
        Accessible.name: heading.text
        Rectangle {
            x: 12
            y: 13.5
            width: 24
            height: 1
            color: Palette.colors.border_subtle
        }
        Text {
            id: heading
            textFormat: Text.PlainText
            x: 44
            y: (28 - height) / 2
            text: SharedTexts.less_similar_hint(Language.language)
            font.pointSize: 11.5 * 0.75
            font.weight: Font.DemiBold
            color: Palette.colors.text_muted
            maximumLineCount: 1
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    // The message itself: tick box, sender, date, subject and account.
    component SimilarEmailCard: Item {
        id: card
        objectName: "similar_email_card"
        property string sender: ""
        property string date_text: ""
        property string subject: ""
        property string account_label: ""
        property string similarity_text: ""
        property bool has_attachments: false
        property bool checked: false
        // The first of the less similar messages stands a little back.
        property bool dimmed: false
        signal toggled()
        readonly property string shown_subject: subject !== "" ? subject : SharedTexts.list_no_subject_text(Language.language)
        height: 58
        Accessible.role: Accessible.CheckBox
        Accessible.name: card.sender + ", " + card.subject
        Accessible.description: card.similarity_text
        Accessible.checkable: true
        Accessible.checked: card.checked
        Accessible.onPressAction: card.toggled()

        Rectangle {
            x: 4
            width: card.width - 8
            height: 58
            radius: 8
            color: touch.containsMouse ? Palette.colors.hover_background : "transparent"
        }
        Rectangle {
            objectName: "similar_tick_box"
            x: 12
            y: 12
            width: 16
            height: 16
            radius: 4
            border.width: 1
            border.color: card.checked ? Palette.colors.accent_fixed : Palette.colors.border_strong
            color: card.checked ? Palette.colors.accent_fixed : "transparent"
            Icon {
                visible: card.checked
                x: 2
                y: 2
                source: "check"
                size: 12
                tint: Palette.colors.on_accent
                Accessible.ignored: true
            }
        }
        ColumnLayout {
            x: 40
            width: card.width - 52
            height: 58
            spacing: 0
            opacity: card.dimmed ? 0.8 : 1.0
            Item { Layout.preferredHeight: 6 }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Text {
                    objectName: "similar_sender"
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: card.sender
                    font.pointSize: 13.5 * 0.75
                    font.weight: Font.DemiBold
                    color: Palette.colors.text_primary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    objectName: "similar_date"
                    textFormat: Text.PlainText
                    text: card.date_text
                    font.pointSize: 12 * 0.75
                    color: Palette.colors.text_muted
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                Icon {
                    visible: card.has_attachments
                    source: "paperclip"
                    size: 12
                    tint: Palette.colors.text_secondary
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 2
                    Accessible.ignored: true
                }
                Text {
                    objectName: "similar_subject"
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: card.shown_subject
                    font.pointSize: 13 * 0.75
                    color: Palette.colors.text_secondary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            Text {
                objectName: "similar_account"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: card.account_label
                font.pointSize: 11.5 * 0.75
                color: Palette.colors.text_muted
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Item { Layout.fillHeight: true }
        }
        MouseArea {
            id: touch
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: card.toggled()
        }
    }

    Loader {
        objectName: "less_similar_slot"
        active: row.first_less_similar
        visible: active
        width: row.width
        height: active ? 28 : 0
        sourceComponent: LessSimilarHeading {}
    }

    SimilarEmailCard {
        width: row.width
        sender: row.sender
        date_text: row.date_text
        subject: row.subject
        account_label: row.account_label
        similarity_text: row.similarity_text
        has_attachments: row.has_attachments
        checked: row.checked
        dimmed: row.first_less_similar
        onToggled: Reader.toggle_similar_row(row.index)
    }
}
