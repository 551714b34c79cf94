// Word documents through the Word-preview library, loaded on first use. The
// document is drawn into an inert document of its own (nothing in it loads or
// runs) and cleaned; the viewer then shows it in a frame of its own, where its
// styles reach nothing of the app.
import type { HElement } from 'docx-preview';
import { sanitizeDocument } from './sanitize';

let library: Promise<typeof import('docx-preview')> | null = null;

type Part = HElement | Node | string;

/** The library's element builder, creating every node in `doc`. */
function builderFor(doc: Document): (part: Part) => Node {
	const build = (part: Part): Node => {
		if (typeof part === 'string') return doc.createTextNode(part);
		if (part instanceof Node) return part;
		const { ns, tagName, className, style, children, ...props } = part;
		if (tagName === '#fragment') {
			const fragment = doc.createDocumentFragment();
			for (const child of children ?? []) fragment.appendChild(build(child));
			return fragment;
		}
		if (tagName === '#comment') return doc.createComment(children ? String(children[0]) : '');
		const element = ns ? doc.createElementNS(ns, tagName) : doc.createElement(tagName);
		if (className) element.setAttribute('class', className);
		if (typeof style === 'string') element.setAttribute('style', style);
		else if (style) Object.assign((element as HTMLElement).style, style);
		for (const [key, value] of Object.entries(props))
			if (value !== undefined) (element as unknown as Record<string, unknown>)[key] = value;
		for (const child of children ?? []) element.appendChild(build(child));
		return element;
	};
	return build;
}

/** The rendered, cleaned document: its style elements first, then its pages. */
export async function renderWord(bytes: Uint8Array): Promise<HTMLElement> {
	const { renderAsync } = await (library ??= import('docx-preview'));
	// A document without a window: its images never load and its styles apply nowhere.
	const inert = document.implementation.createHTMLDocument('');
	const body = inert.createElement('div');
	const styles = inert.createElement('div');
	await renderAsync(bytes, body, styles, {
		inWrapper: true,
		breakPages: true,
		ignoreLastRenderedPageBreak: true,
		useBase64URL: true,
		renderComments: false,
		renderChanges: false,
		// Alternative chunks are HTML drawn in frames: never shown.
		renderAltChunks: false,
		experimental: false,
		ignoreWidth: false,
		ignoreHeight: false,
		ignoreFonts: false,
		renderHeaders: true,
		renderFooters: true,
		renderFootnotes: true,
		renderEndnotes: true,
		trimXmlDeclaration: true,
		debug: false,
		h: builderFor(inert)
	});
	const root = inert.createElement('div');
	root.append(...styles.childNodes, ...body.childNodes);
	sanitizeDocument(root);
	return root;
}
