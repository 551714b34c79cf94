// Text shown as it was written: every markup character as a numeric reference,
// line breaks kept. What a Markdown view shows while its renderer is on its way
// and when rendering fails.
export const plainHtml = (text: string): string =>
	text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`).replace(/\n/g, '<br>');
