// The panel's main button: the chosen label on the ticked messages, its
// caption counting them. Enabled once results show and a label is chosen.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

PushButton {
    id: root
    objectName: "bulk_label_bar"
    readonly property int lang: Language.language
    readonly property int count: Reader.similar_checked_count
    readonly property bool one: (Math.abs(lang - 1) < 1e-6 || Math.abs(lang - 2) < 1e-6) ? count === 1
                                                                                       : (count === 0 || count === 1)
    kind: PushButton.Primary
    height: 32
    // Assistive technology is told whether it can be pressed now: it turns
    // usable while the panel is open.
    enabled: Reader.similar_panel_state === SimilarPhase.Results && Reader.similar_selected_index >= 0
    label: (one ? ReplyTexts.bulk_label_one_text(Language.language) : ReplyTexts.bulk_label_many_text(Language.language))
           .split("%1").join(String(count))
    onClicked: Reader.label_similar_emails()
}
