// A Word file whose theme colour carries CSS of its own: the Word-preview
// library writes theme colours into a style element as they are, so the value
// below ends the rule and adds rules for the whole page it is shown in. One
// asks for a picture at `beacon`, so that a test can tell whether any request
// left. The document itself holds a paragraph (`HOSTILE_DOCX_TEXT`) and a link
// to `HOSTILE_DOCX_LINK`.
import { createRequire } from 'node:module';
import { join, resolve } from 'node:path';

const ROOT = resolve(import.meta.dirname, '../../..');
const JSZip = createRequire(join(ROOT, 'frontend/package.json'))('jszip');

export const HOSTILE_DOCX_TEXT = 'Preventivo per Rossi';
export const HOSTILE_DOCX_LINK = 'https://example.com/offerta';
/** What the injected rules show over the page they reach. */
export const HOSTILE_DOCX_BANNER = 'Your session has expired: sign in again';

const RELS = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';

/** The .docx bytes; `beacon` is the address the injected CSS loads. */
export function hostileDocx(beacon) {
	const injected =
		'000000;}' +
		`body::after{content:"${HOSTILE_DOCX_BANNER}";position:fixed;inset:0;z-index:2147483647;` +
		`background:#c00 url(${beacon})}` +
		'body{background-color:rgb(1,2,3)!important}' +
		'button{visibility:hidden!important}' +
		'.x{color:#000';
	const attr = (text) => text.replaceAll('&', '&amp;').replaceAll('"', '&quot;');
	const zip = new JSZip();
	zip.file(
		'[Content_Types].xml',
		'<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/><Override PartName="/word/theme/theme1.xml" ContentType="application/vnd.openxmlformats-officedocument.theme+xml"/></Types>'
	);
	zip.file(
		'_rels/.rels',
		`<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="${RELS}/officeDocument" Target="word/document.xml"/></Relationships>`
	);
	zip.file(
		'word/_rels/document.xml.rels',
		`<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rTheme" Type="${RELS}/theme" Target="theme/theme1.xml"/><Relationship Id="rWeb" Type="${RELS}/hyperlink" Target="${HOSTILE_DOCX_LINK}" TargetMode="External"/></Relationships>`
	);
	zip.file(
		'word/theme/theme1.xml',
		'<?xml version="1.0" encoding="UTF-8"?><a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="Office"><a:themeElements><a:clrScheme name="Office">' +
			'<a:dk1><a:sysClr val="windowText" lastClr="000000"/></a:dk1>' +
			`<a:accent1><a:srgbClr val="${attr(injected)}"/></a:accent1>` +
			'</a:clrScheme></a:themeElements></a:theme>'
	);
	const run = (text) => `<w:r><w:t xml:space="preserve">${text}</w:t></w:r>`;
	zip.file(
		'word/document.xml',
		`<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="${RELS}"><w:body>` +
			`<w:p>${run(HOSTILE_DOCX_TEXT)}</w:p>` +
			`<w:p><w:hyperlink r:id="rWeb">${run('apri il sito')}</w:hyperlink></w:p>` +
			'</w:body></w:document>'
	);
	return zip.generateAsync({ type: 'nodebuffer' });
}

/**
 * Runs in the page: the computed styles of the app's own elements that the
 * document's rules aim at (the body, its ::after, the viewer's download button).
 */
export function appStyles() {
	const button = document.querySelector('[data-testid="viewer-download"]');
	return {
		body: getComputedStyle(document.body).backgroundColor,
		bodyAfter: getComputedStyle(document.body, '::after').content,
		button: button && getComputedStyle(button).visibility
	};
}

/**
 * Runs in the page: puts script into the Word viewer's frame, an element and a
 * handler attribute (clicked), and answers what ran (null when neither did;
 * either would have run before this returns) and the frame's address.
 */
export function scriptInFrame() {
	const doc = document.querySelector('[data-testid="viewer-word"]').contentDocument;
	const script = doc.createElement('script');
	script.textContent = 'parent.__ranInFrame = "script"';
	doc.body.append(script);
	const handler = doc.createElement('div');
	handler.setAttribute('onclick', 'parent.__ranInFrame = "handler"');
	doc.body.append(handler);
	handler.click();
	return { ran: window.__ranInFrame ?? null, url: doc.URL };
}
