// One usage counter of the maker's service: the label and "used / limit"
// (or "Unlimited") on one line, a bar of the share used, and from 80 % of
// the limit on, the value in amber and under the bar the moment the counter
// resets, in the label's muted colour. Assistive technology reads it as one
// group named by its summary.
import Kelvaran.Globals
import QtQuick

Column {
    id: root
    // reset_text, limit, used, unlimited
    property var counter: ({})
    property string label: ""
    readonly property bool unlimited: counter && counter.unlimited === true
    readonly property int used: counter && counter.used !== undefined ? counter.used : 0
    readonly property int limit: counter && counter.limit !== undefined ? counter.limit : 0
    // The share is rounded to single precision before it is capped and
    // compared: a share a hair under 80 % that rounds to it counts as near.
    readonly property real share: limit > 0 ? Math.min(Math.fround(used / limit), 1) : 0
    readonly property bool near_limit: !unlimited && limit > 0 && share >= 0.8
    readonly property string value_text: unlimited ? GeneralSettingsTexts.usage_unlimited(Language.language)
                                                   : used + " / " + limit
    readonly property string note_text: SettingsStrings.resets_text(counter && counter.reset_text ? counter.reset_text : "",
                                                                         Language.language)
    readonly property string summary: SharedTexts.colon_join_text(label, value_text, Language.language) + (near_limit ? ". " + note_text : "")

    spacing: 4
    Accessible.role: Accessible.Grouping
    Accessible.name: summary

    Item {
        width: root.width
        height: Math.max(label_text.implicitHeight, value.implicitHeight)
        // The label takes all the width the value leaves, with no gap.
        Text {
            id: label_text
            objectName: "usage_label"
            width: Math.max(0, root.width - value.implicitWidth)
            text: root.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Fonts.font("Nunito", 12.5, 400)
            color: Palette.colors.text_secondary
            Accessible.ignored: true
        }
        Text {
            id: value
            objectName: "usage_value"
            x: root.width - implicitWidth
            text: root.value_text
            textFormat: Text.PlainText
            font: Fonts.font("Nunito", 12.5, root.near_limit ? 600 : 400)
            color: root.near_limit ? Palette.colors.usage_near_limit_text : Palette.colors.text_secondary
            Accessible.ignored: true
        }
    }
    Rectangle {
        objectName: "usage_bar"
        visible: !root.unlimited
        width: root.width
        height: 6
        radius: 3
        color: Palette.colors.border_subtle
        Rectangle {
            objectName: "usage_fill"
            width: parent.width * root.share
            height: parent.height
            radius: 3
            color: root.near_limit ? Palette.colors.warning : Palette.colors.accent_fixed
        }
    }
    Text {
        objectName: "usage_reset_note"
        visible: root.near_limit
        width: root.width
        text: root.note_text
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font: Fonts.font("Nunito", 10, 400)
        color: Palette.colors.text_secondary
        Accessible.ignored: true
    }
}
