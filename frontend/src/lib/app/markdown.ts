// Markdown written by customers and the team, turned into HTML that is safe to
// place in the page: GitHub-flavoured, raw HTML shown as text, links and images
// only for web addresses.
import { Marked, type Tokens } from 'marked';
import { plainHtml } from './plain-html';

export { plainHtml };

/** An absolute http(s) address. */
export function isWebAddress(value: unknown): value is string {
	if (typeof value !== 'string') return false;
	try {
		const url = new URL(value);
		return url.protocol === 'http:' || url.protocol === 'https:';
	} catch {
		return false;
	}
}

const escapeHtml = (text: string): string =>
	text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

function renderer(breaks: boolean, webImages: boolean): Marked {
	return new Marked({
		gfm: true,
		breaks,
		async: false,
		renderer: {
			html: ({ text }: Tokens.HTML | Tokens.Tag) => escapeHtml(text),
			link(token: Tokens.Link) {
				if (isWebAddress(token.href)) return false;
				return this.parser.parseInline(token.tokens);
			},
			image(token: Tokens.Image) {
				if (!isWebAddress(token.href)) return escapeHtml(token.text);
				if (webImages) return false;
				// Loading it would tell its site that the text was shown.
				return `<a href="${escapeHtml(token.href)}">${escapeHtml(token.text || token.href)}</a>`;
			}
		}
	});
}

const renderers = {
	plain: renderer(false, true),
	breaks: renderer(true, true),
	plainNoImages: renderer(false, false),
	breaksNoImages: renderer(true, false)
};

export interface MarkdownOptions {
	breaks?: boolean;
	inline?: boolean;
	/** Web images shown as links, never loaded (text that others could steer). */
	imagesAsLinks?: boolean;
}

/** The HTML of a Markdown text; "" for anything that is not a non-empty text. */
export function renderMarkdown(text: unknown, options: MarkdownOptions = {}): string {
	if (typeof text !== 'string' || text === '') return '';
	const marked = options.imagesAsLinks
		? options.breaks
			? renderers.breaksNoImages
			: renderers.plainNoImages
		: options.breaks
			? renderers.breaks
			: renderers.plain;
	try {
		return (options.inline ? marked.parseInline(text) : marked.parse(text)) as string;
	} catch {
		return plainHtml(text);
	}
}
