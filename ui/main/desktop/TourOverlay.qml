// The first-run tour: a modal card over the whole window, one page per
// step of the `Tour` global, step dots, Skip, Back and Next (Get started on
// the last page). Escape ends the tour, Return moves on; the card keeps the
// keyboard while it exists. The logic hides it by answering `finished`.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Item {
    id: root
    objectName: "tour_overlay"

    readonly property real step_value: Tour.step
    function at_step(i) { return Math.abs(step_value - i) < 1e-6 }
    readonly property real card_width: Math.min(width - 48, 460)
    // The tallest page's wish, clamped between 120 and what the window
    // leaves: the card keeps one height from page to page, so that Back,
    // Next and Get started stay where the pointer left them.
    readonly property real body_height: Math.max(120, Math.min(
        Math.max(page_column.implicitHeight, tallest_page + page_column.topPadding + page_column.bottomPadding),
        height - 48 - 52 - 65))
    // Each page laid out once more at the shown page's width, in a hidden
    // holder: laid out as the window lays out its items, never drawn or read
    // out, and owned by no item, so that no search of the window's items
    // meets them.
    property var measured_pages: []
    readonly property real tallest_page: {
        let tallest = 0
        for (const page of measured_pages) tallest = Math.max(tallest, page.implicitHeight)
        return tallest
    }
    Item {
        id: measures
        visible: false
    }
    Component.onCompleted: {
        const pages = []
        for (const c of [search_page, privacy_page, notifications_page]) {
            const page = c.createObject(null, {width: Qt.binding(() => body.availableWidth - 48)})
            page.parent = measures
            pages.push(page)
        }
        measured_pages = pages
    }
    Component.onDestruction: {
        for (const page of measured_pages) page.destroy()
    }

    function clamp_step(v) { return Math.max(-2147483648, Math.min(2147483647, v)) }
    function next() {
        if (step_value > 1) Tour.finished()
        else Tour.step = clamp_step(step_value + 1)
    }
    function back() {
        if (step_value >= 1) Tour.step = clamp_step(step_value - 1)
    }

    Rectangle {
        objectName: "tour_backdrop"
        anchors.fill: parent
        color: Palette.colors.tour_backdrop
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
            onWheel: function(wheel) { wheel.accepted = true }
        }
    }

    // Tab goes round the card's buttons and never behind the veil; once the
    // tour ends the keyboard goes back where it was.
    ModalScope {
        id: keys
        objectName: "tour_focus"
        anchors.fill: parent
        holds_keys: false
        onEscape_pressed: Tour.finished()
        onOther_key: function(event) {
            if (event.text === "\r" || event.text === "\n") {
                event.accepted = true
                root.next()
            }
        }

        Shadow {
            x: card.x
            y: card.y
            width: card.width
            height: card.height
            radius: 16
            blur: 30
            color: Palette.colors.tour_shadow
        }

        Rectangle {
            id: card
            objectName: "tour_card"
            width: root.card_width
            height: 52 + root.body_height + 65
            x: (root.width - width) / 2
            y: (root.height - (root.body_height + 52 + 65)) / 2
            radius: 16
            color: Palette.colors.surface
            Accessible.role: Accessible.Dialog
            Accessible.name: page_title

            readonly property string page_title: root.at_step(0) ? DesktopTexts.tour_search_title(Language.language)
                : root.at_step(1) ? DesktopTexts.tour_privacy_title(Language.language)
                : root.at_step(2) ? DesktopTexts.tour_notifications_title(Language.language) : ""

            MouseArea { anchors.fill: parent }

            RowLayout {
                id: header
                width: parent.width
                height: 52
                spacing: 0
                Item { Layout.preferredWidth: 20; Layout.fillHeight: true }
                // The dots' row and Skip hang 12 below the card's top edge,
                // not centred in the header.
                Item {
                    objectName: "tour_dots_row"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 40
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 12
                    Row {
                        objectName: "tour_dots"
                        y: 17
                        spacing: 6
                        Repeater {
                            model: 3
                            TourStepDot {
                                required property int index
                                objectName: "tour_dot_" + index
                                current: root.at_step(index)
                            }
                        }
                    }
                }
                Loader {
                    objectName: "tour_skip_slot"
                    active: !root.at_step(2)
                    visible: active
                    Layout.preferredWidth: item ? item.implicitWidth : 0
                    Layout.preferredHeight: 32
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 12
                    sourceComponent: PushButton {
                        objectName: "tour_skip"
                        label: DesktopTexts.tour_skip(Language.language)
                        onClicked: Tour.finished()
                    }
                }
                Item { Layout.preferredWidth: 20; Layout.fillHeight: true }
            }

            Flickable {
                id: body
                objectName: "tour_body"
                y: 52
                width: parent.width
                height: root.body_height
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                readonly property bool scrolls: contentHeight > height
                readonly property real availableWidth: width - (scrolls ? 14 : 0)
                // Wider than the column only when a page's part is.
                contentWidth: Math.max(availableWidth, page_column.implicitWidth)
                contentHeight: page_column.implicitHeight

                Column {
                    id: page_column
                    width: body.availableWidth
                    topPadding: 20
                    bottomPadding: 16
                    Loader {
                        objectName: "tour_page_slot"
                        x: 24
                        // 24 free on both sides, not clamped: a column
                        // narrower than 48 gives the page a negative width,
                        // which draws nothing.
                        width: body.availableWidth - 48
                        active: root.at_step(0) || root.at_step(1) || root.at_step(2)
                        sourceComponent: root.at_step(0) ? search_page : root.at_step(1) ? privacy_page : notifications_page
                    }
                }
            }
            // Each bar leaves the corner to the other while both show.
            ArrowScrollBar {
                id: body_vertical_bar
                objectName: "tour_vertical_bar"
                view: body
                x: card.width - width
                y: 52
                height: root.body_height - (body_horizontal_bar.visible ? 14 : 0)
            }
            ArrowScrollBar {
                id: body_horizontal_bar
                objectName: "tour_horizontal_bar"
                view: body
                orientation: Qt.Horizontal
                y: 52 + root.body_height - height
                width: card.width - (body_vertical_bar.visible ? 14 : 0)
            }

            Rectangle {
                y: 52 + root.body_height
                width: parent.width
                height: 1
                color: Palette.colors.border_subtle
            }

            RowLayout {
                objectName: "tour_footer"
                y: 53 + root.body_height
                width: parent.width
                height: 64
                spacing: 8
                Item { Layout.preferredWidth: 12; Layout.fillHeight: true }
                Loader {
                    objectName: "tour_back_slot"
                    active: root.step_value > 0
                    visible: active
                    Layout.preferredWidth: item ? item.implicitWidth : 0
                    // Level with the top of Next, 10 below the divider.
                    Layout.preferredHeight: 32
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 10
                    sourceComponent: PushButton {
                        objectName: "tour_back"
                        label: DesktopTexts.tour_back(Language.language)
                        onClicked: root.back()
                    }
                }
                Item { Layout.fillWidth: true }
                PushButton {
                    objectName: "tour_next"
                    kind: PushButton.Primary
                    Layout.preferredHeight: 44
                    Layout.preferredWidth: implicitWidth
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 10
                    label: root.at_step(2) ? DesktopTexts.tour_get_started(Language.language)
                                           : DesktopTexts.tour_next(Language.language)
                    onClicked: root.next()
                }
                Item { Layout.preferredWidth: 12; Layout.fillHeight: true }
            }
        }
    }

    Component { id: search_page; SearchTourCard {} }
    Component { id: privacy_page; PrivacyTourCard {} }
    Component { id: notifications_page; NotificationsTourCard {} }
}
