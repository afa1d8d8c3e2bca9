// The checks of the sending-domain report, one row each, listed while the
// report is open.
import QtQuick

Column {
    id: details
    objectName: "domain_check_list"
    // The report whose three lists the rows read.
    required property var report
    spacing: 3
    Repeater {
        model: details.report.labels
        delegate: SendingDomainCheckRow {
            width: details.width
            status: details.report.status_at(index)
            detail: details.report.detail_at(index)
        }
    }
}
