// The frame a Word document is shown in. The document's styles come from the
// file itself, so they are kept in a document of their own: nothing of the
// document runs (its policy allows no script, no handler attribute and no
// javascript: address) and nothing loads from anywhere (only data: pictures
// and fonts). The viewer moves the rendered document into it and handles its
// link clicks and keys with listeners of its own.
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

/**
 * The sandbox of the frame: same origin so that the viewer can fill it, and
 * scripts because WebKit calls no event listener of a document whose frame may
 * not run script, not even the viewer's, so link clicks would navigate the
 * frame instead of opening the browser. The document's own scripts are still
 * refused by the policy above. No forms, pop-ups or navigation of the app.
 */
export const FRAME_SANDBOX = 'allow-same-origin allow-scripts';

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
