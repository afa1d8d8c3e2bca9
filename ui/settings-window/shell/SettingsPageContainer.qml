// The container of one settings page in the page column: it holds the
// page's view for the current section (or the only view), built anew each
// time the container or the section changes, and runs the page's opening
// action once per creation. A page whose view is not installed yet keeps
// an empty container; a view that is installed but cannot be built is
// reported through `view_failed`, with the toolkit's error.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property int page: -1
    // The page's views in section order; an entry may be null.
    property var views: []
    // The view shown; outside the list none is.
    property int view_index: 0
    signal opened()
    signal view_failed(string error)

    objectName: "page_container_" + page
    implicitHeight: view.item ? view.item.implicitHeight : 0

    Loader {
        id: view
        objectName: "page_view_" + root.page
        width: root.width
        active: root.view_index >= 0 && root.view_index < root.views.length && root.views[root.view_index] !== null
                && root.views[root.view_index] !== undefined
        sourceComponent: active ? root.views[root.view_index] : null
        onStatusChanged: {
            if (view.status !== Loader.Error) return
            const component = view.sourceComponent
            const error = component ? component.errorString().trim() : ""
            root.view_failed(error !== "" ? error : "page " + root.page + ", vue " + root.view_index)
        }
    }

    Component.onCompleted: root.opened()
}
