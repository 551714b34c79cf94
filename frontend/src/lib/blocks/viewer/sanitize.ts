// A rendered Word document is outside content: before it is shown, everything
// that could run, load from elsewhere, submit or navigate is taken out, and
// link clicks inside it are routed by the viewer.

const REMOVED_ELEMENTS =
	'script, iframe, frame, object, embed, link, meta, base, form, input, button, textarea, select';
const MEDIA = new Set(['img', 'image', 'source', 'video', 'audio']);
const MEDIA_SOURCES = ['src', 'href', 'xlink:href', 'srcset'];

export function sanitizeDocument(root: Element): void {
	for (const el of [...root.querySelectorAll(REMOVED_ELEMENTS)]) el.remove();
	for (const el of [root, ...root.querySelectorAll('*')]) {
		for (const attr of [...el.attributes]) {
			const name = attr.name.toLowerCase();
			if (name.startsWith('on') || name === 'srcdoc' || name === 'formaction') {
				el.removeAttribute(attr.name);
			}
		}
		if (MEDIA.has(el.localName.toLowerCase())) {
			for (const attr of [...el.attributes]) {
				if (
					MEDIA_SOURCES.includes(attr.name.toLowerCase()) &&
					!attr.value.trim().toLowerCase().startsWith('data:')
				) {
					el.removeAttribute(attr.name);
				}
			}
		}
	}
}

export type LinkRoute =
	{ kind: 'anchor'; name: string } | { kind: 'browser'; url: string } | { kind: 'none' };

/** Where a link inside a document leads: an anchor in it, the browser, or nowhere. */
export function routeLink(href: string | null): LinkRoute {
	const value = (href ?? '').trim();
	if (value.startsWith('#') && value.length > 1) {
		let name = value.slice(1);
		try {
			name = decodeURIComponent(name);
		} catch {
			// A malformed escape is kept as written.
		}
		return { kind: 'anchor', name };
	}
	try {
		const url = new URL(value);
		if ((url.protocol === 'http:' || url.protocol === 'https:') && url.hostname)
			return { kind: 'browser', url: url.href };
	} catch {
		// Not an absolute address: nothing happens.
	}
	return { kind: 'none' };
}

/** Handles clicks on links inside `root`; answers the function that stops it. */
export function interceptLinks(root: HTMLElement, openUrl: (url: string) => void): () => void {
	const onClick = (event: MouseEvent) => {
		// The element may belong to another window (the viewer's frame): no instanceof.
		const target = event.target && 'closest' in event.target ? (event.target as Element) : null;
		const link = target?.closest('a');
		if (!link || !root.contains(link)) return;
		event.preventDefault();
		event.stopPropagation();
		const route = routeLink(link.getAttribute('href') ?? link.getAttribute('xlink:href'));
		if (route.kind === 'browser') openUrl(route.url);
		else if (route.kind === 'anchor') {
			const found = [...root.querySelectorAll('[id], [name]')].find(
				(el) => el.getAttribute('id') === route.name || el.getAttribute('name') === route.name
			);
			found?.scrollIntoView({ block: 'start' });
		}
	};
	root.addEventListener('click', onClick, true);
	return () => root.removeEventListener('click', onClick, true);
}
