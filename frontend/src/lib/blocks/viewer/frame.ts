// The frame a Word document is shown in. The document's styles come from the
// file itself, so they are kept in a document of their own: the frame runs no
// script (sandboxed without scripts, and its policy allows none) and loads
// nothing from anywhere (only data: pictures and fonts). The viewer moves the
// rendered document into it and handles its link clicks from outside.
import { interceptLinks } from './sanitize';

export const FRAME_POLICY = [
	"default-src 'none'",
	"style-src 'unsafe-inline'",
	'img-src data:',
	'font-src data:',
	'media-src data:',
	"base-uri 'none'",
	"form-action 'none'"
].join('; ');

/** The frame's empty page: the policy first, so that it covers everything added later. */
export const FRAME_SOURCE =
	'<!doctype html><html><head><meta charset="utf-8">' +
	`<meta http-equiv="Content-Security-Policy" content="${FRAME_POLICY}">` +
	'<style>html,body{margin:0}body{background:#f5f5f5}</style></head><body></body></html>';

/** The sandbox of the frame: same origin so that the viewer can fill it, and nothing else. */
export const FRAME_SANDBOX = 'allow-same-origin';

/**
 * Shows `root` in `frame` whenever the frame's page loads (a frame moved in
 * the page loads again), routes its link clicks and passes Escape on;
 * answers the function that stops it.
 */
export function showInFrame(
	frame: HTMLIFrameElement,
	root: Element,
	openUrl: (url: string) => void
): () => void {
	let stop = () => {};
	// Keys pressed in the frame stay in its document: Escape is passed on, so
	// that it still closes the viewer.
	const onKey = (event: KeyboardEvent) => {
		if (event.key === 'Escape')
			frame.dispatchEvent(
				new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true })
			);
	};
	const fill = () => {
		const doc = frame.contentDocument;
		// Only the frame's own page carries the policy; never its first, empty one.
		if (!doc?.body || doc.URL !== 'about:srcdoc') return;
		stop();
		doc.body.replaceChildren(doc.adoptNode(root));
		const stopLinks = interceptLinks(doc.body, openUrl);
		doc.addEventListener('keydown', onKey);
		stop = () => {
			stopLinks();
			doc.removeEventListener('keydown', onKey);
		};
	};
	frame.addEventListener('load', fill);
	// The page may have loaded before this runs.
	if (frame.contentDocument?.readyState === 'complete') fill();
	return () => {
		frame.removeEventListener('load', fill);
		stop();
	};
}
