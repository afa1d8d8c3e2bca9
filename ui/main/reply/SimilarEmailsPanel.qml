// The messages that resemble the open one, to be ticked and labelled in one
// go: a fixed header, a body that follows the search state, and a footer
// with Cancel and the bulk-label button. Everything shown comes from the
// Reader global; every action goes back to the logic.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Item {
    id: root
    objectName: "similar_emails_panel"
    readonly property int state_value: Reader.similar_panel_state
    function is_state(n) { return root.state_value === n }
    readonly property bool offering_smart: is_state(SimilarPhase.SmartOff) || is_state(SimilarPhase.TurningOn)
    readonly property int result_count: Reader.similar_rows ? Reader.similar_rows.count : 0

    // The three one-line notices of the search.
    component SimilarSearchingText: Text {
        objectName: "similar_searching_text"
        textFormat: Text.PlainText
        x: 16
        text: ReplyTexts.similar_searching_text(Language.language)
        font.pointSize: 13 * 0.75
        color: Palette.colors.text_secondary
        Accessible.ignored: true
    }
    component SimilarSearchFailedText: Text {
        objectName: "similar_failed_text"
        textFormat: Text.PlainText
        text: SharedTexts.search_failed_text(Language.language)
        font.pointSize: 13 * 0.75
        color: Palette.colors.search_failed_text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    component NoSimilarEmailText: Text {
        objectName: "no_similar_text"
        textFormat: Text.PlainText
        text: SharedTexts.no_similar_email_text(Language.language)
        font.pointSize: 13 * 0.75
        color: Palette.colors.text_secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Rectangle {
        anchors.fill: parent
        color: Palette.colors.window_background
        // Clicks on empty parts never reach the reader underneath.
        MouseArea {
            anchors.fill: parent
            enabled: true
            hoverEnabled: true
            onWheel: (wheel) => wheel.accepted = true
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "similar_header"
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            Layout.minimumHeight: 52
            Layout.maximumHeight: 52
            color: Palette.colors.surface
            RowLayout {
                x: 16
                width: parent.width - 16 - 10
                height: 52
                spacing: 8
                Icon {
                    source: "sparkles"
                    size: 18
                    tint: Palette.colors.accent_fixed
                    Layout.alignment: Qt.AlignVCenter
                    Accessible.ignored: true
                }
                Text {
                    objectName: "similar_title"
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    Layout.preferredHeight: 52
                    text: ReplyTexts.similar_title(Language.language)
                    font.pointSize: 14 * 0.75
                    font.weight: Font.DemiBold
                    color: Palette.colors.text_primary
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    Accessible.ignored: true
                }
                SquareIconButton {
                    objectName: "similar_close"
                    size: 32
                    icon: "close"
                    accessible_label: ReplyTexts.similar_close_label(Language.language)
                    Layout.alignment: Qt.AlignVCenter
                    onClicked: Reader.close_similar_panel()
                }
            }
            Rectangle {
                y: 51
                width: parent.width
                height: 1
                color: Palette.colors.border_subtle
            }
        }

        Loader {
            objectName: "smart_sorting_slot"
            active: root.offering_smart
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: item ? item.implicitHeight : 0
            sourceComponent: SmartSortingOffer { width: root.width }
        }
        Loader {
            objectName: "label_picker_slot"
            active: !root.offering_smart
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: item ? item.implicitHeight : 0
            sourceComponent: SimilarLabelPicker { width: root.width }
        }
        Loader {
            objectName: "similar_searching_slot"
            active: root.is_state(SimilarPhase.Searching)
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: item ? item.implicitHeight : 0
            sourceComponent: SimilarSearchingText {}
        }
        Loader {
            objectName: "similar_failed_slot"
            active: root.is_state(SimilarPhase.Failed)
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: item ? item.implicitHeight : 0
            sourceComponent: SimilarSearchFailedText {}
        }
        Loader {
            objectName: "no_similar_slot"
            active: root.is_state(SimilarPhase.Results) && root.result_count === 0
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: item ? item.implicitHeight : 0
            sourceComponent: NoSimilarEmailText {}
        }
        Loader {
            objectName: "similar_list_slot"
            active: root.is_state(SimilarPhase.Results) || root.is_state(SimilarPhase.Failed)
            visible: active
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 50
            sourceComponent: SimilarResultList {}
        }
        Item {
            objectName: "similar_filler"
            visible: root.offering_smart
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: 0
        }
        // With neither the list nor the filler, the footer still sits at the
        // bottom.
        Item {
            visible: !root.offering_smart && !root.is_state(SimilarPhase.Results) && !root.is_state(SimilarPhase.Failed)
            Layout.fillHeight: true
            Layout.preferredHeight: 0
        }

        Rectangle {
            objectName: "similar_footer"
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            Layout.minimumHeight: 56
            Layout.maximumHeight: 56
            color: Palette.colors.surface
            Rectangle {
                y: 27.5
                width: parent.width
                height: 1
                color: Palette.colors.border_subtle
            }
            RowLayout {
                x: 0
                width: parent.width - 16
                height: 56
                spacing: 8
                layoutDirection: Qt.LeftToRight
                Item { Layout.fillWidth: true }
                PushButton {
                    objectName: "similar_cancel"
                    label: ReplyTexts.similar_cancel_label(Language.language)
                    // Plain: the footer's line shows through behind its caption.
                    kind: PushButton.Plain
                    caption_announced: true
                    Layout.preferredHeight: 32
                    Layout.preferredWidth: implicitWidth
                    Layout.alignment: Qt.AlignVCenter
                    onClicked: Reader.close_similar_panel()
                }
                Loader {
                    objectName: "bulk_label_slot"
                    active: !root.offering_smart
                    visible: active
                    Layout.preferredHeight: 32
                    Layout.preferredWidth: item ? item.implicitWidth : 0
                    Layout.alignment: Qt.AlignVCenter
                    sourceComponent: BulkLabelBar {}
                }
            }
        }
    }
}
