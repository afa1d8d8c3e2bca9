// The maker-account page of the settings window: a waiting mark until the
// session is known, the signed-out page (the welcome choice, then the
// sign-in card) while no session is stored, and once signed in My account
// (or the mailing lists opened from it), the account's addresses or the
// password change, as `ServiceAccountGlobal.account_page` says.
import Kelvaran.Globals
import QtQuick
import Kelvaran.SettingsLists

Item {
    id: root
    objectName: "maker_account_page"
    readonly property int area: AccountSessionGlobal.account_area_page
    readonly property int sub_page: ServiceAccountGlobal.account_page

    implicitWidth: host.item ? host.item.implicitWidth : 0
    implicitHeight: host.item ? host.item.implicitHeight : 0

    Loader {
        id: host
        objectName: "maker_area_host"
        width: root.width
        sourceComponent: root.area === AccountAreaPage.SignedIn ? (root.sub_page === AccountPage.Addresses ? addresses_page
                                            : root.sub_page === AccountPage.Password ? password_page
                                            : root.sub_page === AccountPage.MyAccount ? (ListsGlobal.lists_view_open ? lists_page : my_account)
                                            : null)
                         : root.area === AccountAreaPage.SignedOut ? signed_out
                         : root.area === AccountAreaPage.Waiting ? waiting : null
    }
    Component { id: signed_out; AccountSignedOutView {} }
    Component { id: my_account; MyAccountPage {} }
    Component { id: addresses_page; AccountAddressesPage {} }
    Component { id: password_page; PasswordChangePage {} }
    Component { id: lists_page; ListsPage {} }
    Component { id: waiting; AccountAreaPlaceholder {} }
}
