// The look of the overlay inside its shadow root. Colours come in as the
// custom properties --q-accent and --q-ink, set on the host.
export const HOST_STYLE =
	'all:initial;position:fixed;inset:0;z-index:2147483647;pointer-events:none';

export const CSS_TEXT = `
:host{all:initial}
*{box-sizing:border-box}
.layer,.form{all:unset;position:fixed;inset:auto;margin:0;padding:0;border:0;background:transparent;overflow:visible;font:14px/1.4 system-ui,-apple-system,"Segoe UI",sans-serif;color:#111}
.layer{inset:0;width:100vw;height:100vh;pointer-events:none}
.layer>*{pointer-events:auto}
.layer>.outline,.layer>.tip,.layer>.pins{pointer-events:none}
.pins>*{pointer-events:auto}
button{font:inherit;border:0;border-radius:8px;padding:6px 10px;cursor:pointer;background:#2a2a2e;color:#fff;line-height:1.2}
button:disabled{opacity:.5;cursor:default}
button.main{background:var(--q-accent);color:var(--q-ink)}
button.quiet{background:transparent;color:#bbb}
button.dark{background:#111;color:#fff}
.bar{position:fixed;left:50%;bottom:16px;transform:translateX(-50%);height:44px;display:flex;gap:8px;align-items:center;padding:0 10px;border-radius:12px;background:#18181b;color:#fff;box-shadow:0 4px 20px rgba(0,0,0,.3);white-space:nowrap}
.brand{display:flex;gap:6px;align-items:center;font-weight:600}
.mark{display:inline-block;width:12px;height:12px;border-radius:3px;background:var(--q-accent)}
.nav{display:flex;gap:4px;align-items:center}
.nav button{padding:4px 8px}
.hint,.whole{display:none}
.bar.picking .hint,.bar.picking .whole{display:inline-block}
.bar.picking .brand,.bar.picking .nav,.bar.picking .notes,.bar.picking .hide{display:none}
.bar.picking .add{background:#2a2a2e;color:#fff}
.key{opacity:.7;font-size:11px;margin-left:6px}
.count{margin-left:4px;opacity:.8}
.tab{position:fixed;left:16px;bottom:16px;display:flex;gap:6px;align-items:center;padding:8px 10px;border-radius:10px;background:#18181b;color:#fff;cursor:pointer}
.hidden{display:none!important}
.outline{position:fixed;display:none;border:2px solid var(--q-accent);background:color-mix(in srgb,var(--q-accent) 12%,transparent);border-radius:2px}
.tip{position:fixed;display:none;padding:2px 6px;border-radius:4px;background:var(--q-accent);color:var(--q-ink);font-size:12px;white-space:nowrap}
.pin{position:fixed;min-width:22px;height:22px;padding:0 6px;border-radius:11px;border:2px solid #fff;background:var(--q-accent);color:var(--q-ink);font-size:12px;line-height:18px;text-align:center;box-shadow:0 1px 4px rgba(0,0,0,.4)}
.pin.review{background:#333;color:#fff}
.card,.list{position:fixed;display:none;background:#fff;color:#111;border-radius:12px;box-shadow:0 6px 28px rgba(0,0,0,.3);padding:12px;overflow:auto;max-height:60vh}
.card{width:340px}
.list{width:380px;left:50%;transform:translateX(-50%);bottom:72px}
.card.open,.list.open{display:block}
.close{float:right;background:transparent;color:#555;padding:0 6px;font-size:18px}
hr{border:0;border-top:1px solid #e4e4e7;margin:10px 0}
.tags{display:flex;gap:4px;flex-wrap:wrap;margin-bottom:4px}
.tag{font-size:11px;padding:1px 6px;border-radius:6px;background:#e4e4e7;color:#111}
.tag.open{background:var(--q-accent);color:var(--q-ink)}
.tag.published{background:#16a34a;color:#fff}
.tag.high{background:#dc2626;color:#fff}
.words{white-space:pre-wrap;margin:4px 0}
.head{font-weight:600;font-size:12px;margin-top:6px}
.reply{white-space:pre-wrap;border-left:2px solid #e4e4e7;padding-left:8px;margin:4px 0}
.reply.team{border-left-color:#111}
.working{font-size:12px;color:#555;margin:4px 0}
.answer{margin-top:8px;display:flex;flex-direction:column;gap:6px}
.answer textarea,.steer input,.form textarea{font:inherit;color:#111;background:#fff;border:1px solid #d4d4d8;border-radius:8px;padding:6px;width:100%}
.steer{display:flex;gap:6px}
.buttons{display:flex;gap:6px;flex-wrap:wrap}
.note-hint,.error{font-size:12px;color:#b91c1c}
.missing{font-size:12px;color:#92400e;background:#fef3c7;border-radius:6px;padding:4px 6px;margin:4px 0}
.item{padding:6px 0;border-bottom:1px solid #e4e4e7;cursor:pointer}
.toast{position:fixed;left:50%;bottom:72px;transform:translateX(-50%);display:none;padding:8px 12px;border-radius:8px;background:#18181b;color:#fff;font-size:13px}
.toast.open{display:block}
.form{pointer-events:auto;right:16px;bottom:16px;left:auto;top:auto;width:360px;background:#fff;color:#111;border-radius:12px;box-shadow:0 6px 28px rgba(0,0,0,.3);padding:12px;flex-direction:column;gap:8px}
.form:popover-open{display:flex}
.form h2{all:unset;font-weight:600;font-size:15px}
.what{font-size:12px;color:#555;overflow:hidden;text-overflow:ellipsis;white-space:nowrap}
.row{display:flex;gap:8px;align-items:center;flex-wrap:wrap;font-size:13px}
.row label{display:flex;gap:3px;align-items:center}
.layer.aside .bar,.layer.aside .tab,.layer.aside .pins,.layer.aside .card,.layer.aside .list,.layer.aside .toast,.layer.aside .tip{visibility:hidden}
.layer.aside .outline{background:transparent}
@media (max-width:559px){
.brand .label,.key,.hint{display:none!important}
.form{width:calc(100vw - 24px);right:12px;bottom:12px}
.card,.list{width:calc(100vw - 24px)}
}
`;
