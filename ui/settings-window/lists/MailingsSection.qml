// The mailings of the open list: one row per newsletter send with its
// subject and state, and while it runs or waits its progress, its error and
// the buttons to pause, resume or cancel it.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Settings

ListsCard {
    id: root
    objectName: "mailings_section"
    Layout.preferredHeight: implicitHeight

    function state_word(status, language) {
        if (status === 0) return ListsTexts.state_running(language)
        if (status === 1) return ListsTexts.state_paused(language)
        if (status === 2) return ListsTexts.state_done(language)
        return ListsTexts.state_cancelled(language)
    }

    ListsCardTitle { text: ListsTexts.mailings_title(Language.language) }
    Repeater {
        model: ListsGlobal.mailings
        delegate: ColumnLayout {
            id: mailing
            required property int index
            required property var model
            required property string subject
            required property string created
            required property string error
            required property int status
            required property int sent
            required property int total
            required property int failed
            required property int percent
            readonly property bool live: status === 0 || status === 1
            readonly property string summary: created + " \u00b7 " + root.state_word(status, Language.language) + " \u00b7 "
                + sent + "/" + total
                + (failed > 0 ? (failed === 1 || Language.language === 1 || Language.language === 2
                                 ? ListsTexts.rejected_one(Language.language) : ListsTexts.rejected_many(Language.language))
                                .replace("%1", failed) : "")
            objectName: "mailing_row_" + index
            Layout.fillWidth: true
            spacing: 4
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Text {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    text: mailing.subject
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: Fonts.font("Nunito", 13.5, 600)
                    color: Palette.colors.text_primary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    objectName: "mailing_summary_" + mailing.index
                    Layout.alignment: Qt.AlignVCenter
                    text: mailing.summary
                    textFormat: Text.PlainText
                    font: Fonts.font("Nunito", 12, 400)
                    color: Palette.colors.text_muted
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            ListsPart {
                shown: mailing.live
                sourceComponent: Component {
                    Rectangle {
                        id: track
                        objectName: "mailing_progress_" + mailing.index
                        implicitHeight: 6
                        radius: 3
                        color: Palette.colors.border_subtle
                        Accessible.role: Accessible.ProgressBar
                        Accessible.name: TextFill.fill(ListsTexts.progress_of(Language.language), [mailing.subject])
                        Accessible.description: String(mailing.percent)
                        // The done part is the track's own rounded shape cut
                        // at its width: rounded at the start, square where it
                        // stops, and never past the track's end.
                        Item {
                            width: Math.max(0, Math.min(track.width, track.width * mailing.percent / 100))
                            height: 6
                            clip: true
                            Rectangle {
                                width: track.width
                                height: 6
                                radius: 3
                                color: Palette.colors.accent_fixed
                            }
                        }
                    }
                }
            }
            ListsPart {
                shown: mailing.live && mailing.error !== ""
                sourceComponent: Component {
                    Text {
                        objectName: "mailing_error_" + mailing.index
                        text: mailing.error
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font: Fonts.font("Nunito", 12, 400)
                        color: Palette.colors.danger
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                            }
                }
            }
            ListsPart {
                shown: mailing.live
                sourceComponent: Component {
                RowLayout {
                spacing: 8
                Loader {
                    active: mailing.status === 0
                    visible: active
                    sourceComponent: Component {
                        SettingsButton {
                            objectName: "mailing_pause_" + mailing.index
                            text: ListsTexts.pause(Language.language)
                            onClicked: ListsGlobal.pause_mailing(mailing.model.id)
                        }
                    }
                }
                Loader {
                    active: mailing.status === 1
                    visible: active
                    sourceComponent: Component {
                        SettingsButton {
                            objectName: "mailing_resume_" + mailing.index
                            text: ListsTexts.resume(Language.language)
                            onClicked: ListsGlobal.resume_mailing(mailing.model.id)
                        }
                    }
                }
                SettingsButton {
                    objectName: "mailing_cancel_" + mailing.index
                    Layout.minimumWidth: 40
                    danger: true
                    text: SettingsStrings.newsletters_cancel(Language.language)
                    onClicked: ListsGlobal.cancel_mailing(mailing.model.id)
                }
                Item { Layout.fillWidth: true }
                }
                }
            }
        }
    }
}
