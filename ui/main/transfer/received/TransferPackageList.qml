// The cards of the secure-transfer packages a message carries, one under
// the other, each as wide as the message allows but at most 448 px. Each
// card's inputs come from its row of the message's packages; its two
// callbacks reach the reader with the message's and the package's index.
import Kelvaran.Globals
import QtQuick

Column {
    id: root
    objectName: "transfer_package_list"
    property var entry
    spacing: 10

    // 0, 1 and 2 stay; any other level is 3.
    function status_kind_of(level) {
        const l = level || 0
        return Math.abs(l) < 1e-6 ? 0 : Math.abs(l - 1) < 1e-6 ? 1 : Math.abs(l - 2) < 1e-6 ? 2 : 3
    }

    Repeater {
        model: root.entry && root.entry.transfer_packages ? root.entry.transfer_packages : []
        delegate: TransferPackageCard {
            required property var modelData
            required property int index
            readonly property string size_text: SharedTexts.size_with_unit(modelData.size_value || "",
                                                                           modelData.size_unit || 0, Language.language)
            card_width: Math.min(root.width, 448)
            title: ReceivedTexts.package_title(Language.language)
            subtitle: [modelData.file_name || "", size_text].join(" · ")
            busy: modelData.verifying === true
            busy_label: ReceivedTexts.verifying_text(Language.language)
            status_kind: root.status_kind_of(modelData.level)
            status_text: modelData.verdict || ""
            reason_text: modelData.verdict_note || ""
            // A package for someone else is worded here, in the language of
            // the moment; other errors come as the opening gave them.
            error_text: modelData.not_for_you === true ? SharedTexts.not_a_recipient_text(Language.language)
                                                       : (modelData.error || "")
            // The list is read from the row once, not again for its count.
            readonly property var files: modelData.files || []
            file_names: files
            file_count_text: SharedTexts.files_count_text(files.length, Language.language)
            note_text: Math.abs((modelData.legacy || 0) - 1) < 1e-6
                       ? SharedTexts.legacy_package_text(Language.language)
                       : SharedTexts.deferred_package_text(size_text, Language.language)
            verify_label: ReceivedTexts.verify_label(Language.language)
            open_label: ReceivedTexts.open_label(Language.language)
            onVerify: Reader.verify_transfer_package(root.entry.index, index)
            onOpen_package: Reader.open_transfer_package(root.entry.index, index)
        }
    }
}
