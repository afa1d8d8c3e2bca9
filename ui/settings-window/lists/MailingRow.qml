// One mailing of the open list: its subject and a summary line (date,
// state, sent of total, rejected), then while it runs or waits its
// progress, its error and the buttons to pause, resume or cancel it.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts

ColumnLayout {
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
    readonly property string summary: created + " \u00b7 " + state_word(status, Language.language) + " \u00b7 "
        + sent + "/" + total
        + (failed > 0 ? (failed === 1 || Language.language === 1 || Language.language === 2
                         ? ListsTexts.rejected_one(Language.language) : ListsTexts.rejected_many(Language.language))
                        .replace("%1", failed) : "")

    function state_word(status, language) {
        if (status === 0) return ListsTexts.state_running(language)
        if (status === 1) return ListsTexts.state_paused(language)
        if (status === 2) return ListsTexts.state_done(language)
        return ListsTexts.state_cancelled(language)
    }

    objectName: "mailing_row_" + index
    Layout.fillWidth: true
    spacing: 4
    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        Text {
            objectName: "mailing_subject_" + mailing.index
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
            MailingProgressBar { row_index: mailing.index; subject: mailing.subject; percent: mailing.percent }
        }
    }
    ListsPart {
        shown: mailing.live && mailing.error !== ""
        sourceComponent: Component {
            MailingErrorLine { row_index: mailing.index; error: mailing.error }
        }
    }
    ListsPart {
        shown: mailing.live
        sourceComponent: Component {
            MailingActionRow { row_index: mailing.index; mailing_id: mailing.model.id; status: mailing.status }
        }
    }
}
