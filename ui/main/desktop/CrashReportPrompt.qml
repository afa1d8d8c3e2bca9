// The crash-report question, once an address exists and until answered:
// Yes, No, or the cross (a No); "What's in it?" opens a line explaining
// what a report holds.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Item {
    id: root
    objectName: "crash_area"
    readonly property bool shown: CrashReports.consent === CrashConsent.NotAsked && Accounts.accounts !== null && Accounts.accounts.count > 0
    implicitHeight: !shown ? 0 : CrashReports.details_open ? 66 : 44
    clip: true

    Item {
        anchors.fill: parent
        visible: root.shown
        Accessible.role: Accessible.Grouping
        Accessible.name: DesktopTexts.crash_reports_name(Language.language)
        Rectangle {
            anchors.fill: parent
            color: Palette.colors.subtle_background
        }
        Rectangle {
            y: root.height - 1
            width: root.width
            height: 1
            color: Palette.colors.border_subtle
        }
        Icon {
            x: 14
            y: 14
            source: "bug"
            size: 15
            tint: Palette.colors.text_secondary
        }
        ColumnLayout {
            x: 14 + 15 + 10
            width: Math.max(0, buttons.x - 10 - x)
            height: root.height
            spacing: 3
            Item { Layout.fillHeight: true }
            Row {
                id: question_row
                spacing: 8
                Layout.preferredHeight: Math.max(question.implicitHeight, link.implicitHeight)
                Text {
                    id: question
                    textFormat: Text.PlainText
                    height: question_row.height
                    verticalAlignment: Text.AlignVCenter
                    text: SharedTexts.send_crash_reports_question(Language.language)
                    color: Palette.colors.text_secondary
                    font.pixelSize: 13
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Item {
                    objectName: "crash_details_link"
                    width: link.implicitWidth
                    height: question_row.height
                    Accessible.role: Accessible.Button
                    Accessible.name: link.text
                    Accessible.onPressAction: CrashReports.details_open = !CrashReports.details_open
                    Text {
                        id: link
                        textFormat: Text.PlainText
                        height: parent.height
                        verticalAlignment: Text.AlignVCenter
                        text: SharedTexts.crash_report_contents_question(Language.language)
                        color: Palette.colors.text_secondary
                        font.pixelSize: 13
                        font.weight: 600
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Rectangle {
                        y: parent.height - 4
                        width: parent.width
                        height: 1
                        color: Palette.colors.text_secondary
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: CrashReports.details_open = !CrashReports.details_open
                    }
                }
            }
            Loader {
                active: CrashReports.details_open
                visible: active
                Layout.fillWidth: true
                sourceComponent: Text {
                    objectName: "crash_details"
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    text: SharedTexts.crash_report_contents_text(Language.language)
                    color: Palette.colors.text_secondary
                    font.pointSize: 12.5 * 0.75
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            Item { Layout.fillHeight: true }
        }
        Row {
            id: buttons
            x: root.width - 10 - width
            spacing: 10
            PushButton {
                objectName: "crash_yes"
                y: 6
                height: 32
                kind: PushButton.Primary
                label: DesktopTexts.yes_label(Language.language)
                onClicked: CrashReports.answer(true)
            }
            PushButton {
                objectName: "crash_no"
                y: 6
                height: 32
                kind: PushButton.Neutral
                label: DesktopTexts.no_label(Language.language)
                onClicked: CrashReports.answer(false)
            }
            SquareIconButton {
                objectName: "crash_close"
                y: 10
                size: 24
                icon_size: 14
                corner_radius: 4
                icon: "close"
                icon_color: Palette.colors.text_secondary
                accessible_label: SharedTexts.banner_close_label(Language.language)
                onClicked: CrashReports.answer(false)
            }
        }
    }
}
