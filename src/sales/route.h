#pragma once

namespace hy {

// The sale routes that share the line pricing, points and commission rules. They differ in small, named
// ways (line presets, commission variant, card-checkout factor, points base); each rule takes the route.
enum class SaleRoute {
    MemberSale,    // Txs_xs_frm
    QuickSale,     // Tksxs_frm
    FrontDesk,     // Tmain_pos_frm ticket lines
    Return,        // Tkhth_frm
    QuickCheckout, // Tfrm_QuickJZ
    CountedGoods,  // counted goods bought on account (uses the member-sale line dialog)
};

} // namespace hy
