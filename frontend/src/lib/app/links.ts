// Opening outside addresses: the user's browser through the opener plug-in in
// the app, a new tab without opener in a plain browser.
import { inShell } from '$lib/frame/platform';
import { openUrl } from '$lib/shell/plugins/opener';

export function openLink(url: string): void {
	if (inShell()) {
		openUrl(url).catch(() => undefined);
		return;
	}
	window.open(url, '_blank', 'noopener,noreferrer');
}
