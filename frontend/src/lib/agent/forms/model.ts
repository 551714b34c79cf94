// The request forms: each kind's fields, validity, the data that is sent and
// a request's data written out as text.
export type FieldKind =
	'text' | 'email' | 'tel' | 'textarea' | 'lines' | 'check' | 'choice' | 'list';
export interface Field {
	key: string;
	kind: FieldKind;
	required?: boolean;
	options?: string[];
	fields?: Field[];
}
export type Values = Record<string, unknown>;

const f = (key: string, kind: FieldKind, required = false, extra: Partial<Field> = {}): Field => ({
	key,
	kind,
	...(required ? { required } : {}),
	...extra
});
const areas = (...keys: string[]) => keys.map((k) => f(k, 'textarea'));

export const SERVICE_FIELDS: Field[] = [
	f('name', 'text', true),
	f('description', 'textarea'),
	f('duration', 'text'),
	f('price', 'text'),
	f('sayPrice', 'check')
];
export const FAQ_FIELDS: Field[] = [f('q', 'text', true), f('a', 'textarea', true)];

export const REQUEST_FORMS = {
	services: [f('items', 'list', true, { fields: SERVICE_FIELDS })],
	faq: [f('items', 'list', true, { fields: FAQ_FIELDS })],
	hours: [f('regular', 'textarea', true), ...areas('closures', 'places', 'contacts')],
	policies: areas('payments', 'cancellations', 'returns', 'warranty', 'times'),
	dont_say: [f('topics', 'lines')],
	handoff: [f('topics', 'lines'), f('who', 'text'), f('when', 'text')],
	tone: [
		f('address', 'choice', false, { options: ['tu', 'lei'] }),
		f('style', 'choice', false, { options: ['informale', 'formale'] }),
		f('languages', 'text')
	],
	calendar: [
		f('hasAccount', 'check'),
		f('account', 'text'),
		f('types', 'textarea', true),
		f('askFor', 'text')
	],
	correction: [
		f('question', 'textarea', true),
		f('wrong', 'textarea', true),
		f('right', 'textarea', true)
	],
	document: [f('title', 'text', true), f('content', 'textarea', true)],
	tool: [
		f('toolName', 'text', true),
		f('toolWhat', 'textarea', true),
		f('toolWhere', 'text'),
		f('toolExample', 'textarea')
	],
	activation: [
		f('company', 'text', true),
		f('vat', 'text', true),
		f('contact', 'text', true),
		f('email', 'email', true),
		f('phone', 'tel', true),
		f('businessId', 'text'),
		f('appUpdated', 'check', true),
		f('agentOff', 'check', true),
		f('greetingOff', 'check', true),
		f('paymentMethod', 'check', true)
	]
} satisfies Record<string, Field[]>;

/** The fields of a request kind (none for an unknown kind). */
export const formOf = (kind: string): Field[] =>
	(REQUEST_FORMS as Record<string, Field[]>)[kind] ?? [];

/** Request kinds in the send tab's order (without "activation", which comes first while not connected). */
export const REQUEST_KINDS = [
	'services',
	'faq',
	'hours',
	'policies',
	'dont_say',
	'handoff',
	'tone',
	'calendar',
	'correction',
	'document',
	'tool'
] as const;

/** The kinds the send tab offers. */
export const sendKinds = (connected: boolean): string[] => [
	...(connected ? [] : ['activation']),
	...REQUEST_KINDS,
	'notice'
];

const blank = (value: unknown): boolean => typeof value !== 'string' || value.trim() === '';
const rows = (value: unknown): Values[] =>
	Array.isArray(value)
		? value.map((r) =>
				typeof r === 'object' && r !== null && !Array.isArray(r) ? (r as Values) : {}
			)
		: [];

export function fieldValid(field: Field, value: unknown): boolean {
	if (field.kind === 'list') {
		const all = rows(value);
		return all.length > 0 && all.every((row) => isValid(field.fields ?? [], row));
	}
	if (!field.required) return true;
	if (field.kind === 'check') return value === true;
	return !blank(value);
}

export const isValid = (fields: Field[], values: Values): boolean =>
	fields.every((field) => fieldValid(field, values[field.key]));

const emptyValue = (value: unknown): boolean =>
	value === false || (Array.isArray(value) && value.length === 0);

/** What is sent: trimmed texts (left out when empty), lines as lists, checks as booleans, empty rows dropped. */
export function normalise(fields: Field[], values: Values): Values {
	const out: Values = {};
	for (const field of fields) {
		const value = values[field.key];
		if (field.kind === 'list') {
			out[field.key] = rows(value)
				.map((row) => normalise(field.fields ?? [], row))
				.filter((row) => !Object.values(row).every(emptyValue));
		} else if (field.kind === 'lines') {
			out[field.key] = (typeof value === 'string' ? value : '')
				.split('\n')
				.map((line) => line.trim())
				.filter((line) => line !== '');
		} else if (field.kind === 'check') {
			out[field.key] = value === true;
		} else if (typeof value === 'string' && value.trim() !== '') {
			out[field.key] = value.trim();
		}
	}
	return out;
}

/** A notice can be sent with a text, both days, and the start not after the end. */
export const noticeValid = (n: { text: string; startsOn: string; endsOn: string }): boolean =>
	!blank(n.text) && n.startsOn !== '' && n.endsOn !== '' && n.startsOn <= n.endsOn;

export interface TextWords {
	label: (key: string) => string;
	yes: string;
	no: string;
}

/** A request's data of any shape as lines of text, nested entries indented two spaces per level. */
export function dataAsText(data: unknown, words: TextWords): string {
	const lines: string[] = [];
	const pad = (depth: number) => '  '.repeat(depth);
	const scalar = (value: unknown): string =>
		value === true
			? words.yes
			: value === false
				? words.no
				: value === null || value === undefined
					? ''
					: typeof value === 'object'
						? JSON.stringify(value)
						: String(value);
	const isRecord = (v: unknown): v is Values =>
		typeof v === 'object' && v !== null && !Array.isArray(v);
	const member = (label: string, value: unknown, depth: number) => {
		if (Array.isArray(value) && value.some((v) => typeof v === 'object' && v !== null)) {
			lines.push(`${pad(depth)}${label}:`);
			value.forEach((entry, i) => {
				lines.push(`${pad(depth + 1)}${i + 1}.`);
				if (isRecord(entry)) walk(entry, depth + 2);
				else if (Array.isArray(entry))
					lines.push(`${pad(depth + 2)}${entry.map(scalar).join(', ')}`);
				else lines.push(`${pad(depth + 2)}${scalar(entry)}`);
			});
		} else if (Array.isArray(value)) {
			lines.push(`${pad(depth)}${label}: ${value.map(scalar).join(', ')}`);
		} else if (isRecord(value)) {
			lines.push(`${pad(depth)}${label}:`);
			walk(value, depth + 1);
		} else {
			lines.push(`${pad(depth)}${label}: ${scalar(value)}`);
		}
	};
	const walk = (values: Values, depth: number) => {
		for (const [key, value] of Object.entries(values)) member(words.label(key), value, depth);
	};
	if (isRecord(data)) walk(data, 0);
	else if (Array.isArray(data)) member(words.label('items'), data, 0);
	else if (data !== undefined && data !== null) lines.push(scalar(data));
	return lines.join('\n');
}
