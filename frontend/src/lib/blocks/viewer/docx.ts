// Word documents through the Word-preview library, loaded on first use, drawn
// into a detached element and cleaned before they are shown.
import { sanitizeDocument } from './sanitize';

let library: Promise<typeof import('docx-preview')> | null = null;

export async function renderWord(bytes: Uint8Array): Promise<HTMLElement> {
	const { renderAsync } = await (library ??= import('docx-preview'));
	const body = document.createElement('div');
	const styles = document.createElement('div');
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
		debug: false
	});
	const root = document.createElement('div');
	root.append(...styles.childNodes, ...body.childNodes);
	sanitizeDocument(root);
	return root;
}
