// What a colour field takes from typed text: "#" and six hex digits (any case,
// blanks around) become the lower-case value; an optional field emptied becomes
// null; anything else leaves the value as it was.
export function colorFromText(
	text: string,
	current: string | null,
	optional: boolean
): string | null {
	const t = text.trim().toLowerCase();
	if (/^#[0-9a-f]{6}$/.test(t)) return t;
	if (optional && t === '') return null;
	return current;
}
