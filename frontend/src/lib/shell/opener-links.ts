// Injected by the shell at document start (built into a standalone script):
// links that would open a new browsing context go to the system's handlers
// instead of the webview. A primary click on a link with target "_blank", or
// a click with Ctrl or Shift held, on an http, https, mailto or tel link.
import { invoke } from './invoke';

const OPENED_SCHEMES = new Set(['http:', 'https:', 'mailto:', 'tel:']);

export function externalLinkTarget(event: MouseEvent): string | null {
	if (event.defaultPrevented) return null;
	const start = event.target;
	if (!(start instanceof Element)) return null;
	const link = start.closest('a');
	if (!link || !link.href) return null;
	const primaryToBlank = event.button === 0 && link.target === '_blank';
	const withModifier = event.ctrlKey || event.shiftKey;
	if (!primaryToBlank && !withModifier) return null;
	let url: URL;
	try {
		url = new URL(link.href, document.baseURI);
	} catch {
		return null;
	}
	return OPENED_SCHEMES.has(url.protocol) ? url.href : null;
}

export function installOpenerLinks(target: Window = window): void {
	target.addEventListener('click', (event) => {
		const url = externalLinkTarget(event);
		if (url === null) return;
		event.preventDefault();
		invoke('plugin:opener|open_url', { url }).catch((error) =>
			console.error(`Could not open ${url}: ${String(error)}`)
		);
	});
}
