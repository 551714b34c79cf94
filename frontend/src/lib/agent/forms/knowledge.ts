// The knowledge base's content model: sections, content to form values and back.
import {
	type Field,
	FAQ_FIELDS,
	normalise,
	REQUEST_FORMS,
	SERVICE_FIELDS,
	type Values
} from './model';

export const KB_SECTIONS = [
	'business',
	'services',
	'faq',
	'hours',
	'policies',
	'dontSay',
	'handoff',
	'tone'
] as const;
export type KbSection = (typeof KB_SECTIONS)[number];

const t = (key: string, kind: Field['kind']): Field => ({ key, kind });

export const KB_FORMS: Record<KbSection, Field[]> = {
	business: [
		t('name', 'text'),
		t('about', 'textarea'),
		t('site', 'text'),
		t('contacts', 'textarea')
	],
	services: [{ key: 'items', kind: 'list', fields: SERVICE_FIELDS }],
	faq: [{ key: 'items', kind: 'list', fields: FAQ_FIELDS }],
	hours: [t('regular', 'textarea'), t('closures', 'textarea'), t('places', 'textarea')],
	policies: REQUEST_FORMS.policies,
	dontSay: [t('items', 'lines')],
	handoff: REQUEST_FORMS.handoff,
	tone: REQUEST_FORMS.tone
};

/** Sections stored as a list (the form wraps them as the field `items`). */
const LIST_SECTIONS: ReadonlySet<KbSection> = new Set(['services', 'faq', 'dontSay']);

const isRecord = (v: unknown): v is Values =>
	typeof v === 'object' && v !== null && !Array.isArray(v);

function toForm(fields: Field[], stored: unknown): Values {
	const source = isRecord(stored) ? stored : {};
	const out: Values = {};
	for (const field of fields) {
		const value = source[field.key];
		if (field.kind === 'lines')
			out[field.key] = Array.isArray(value)
				? value.filter((v) => typeof v === 'string').join('\n')
				: '';
		else if (field.kind === 'list')
			out[field.key] = Array.isArray(value)
				? value.map((row) => toForm(field.fields ?? [], row))
				: [];
		else if (field.kind === 'check') out[field.key] = value === true;
		else out[field.key] = typeof value === 'string' ? value : '';
	}
	return out;
}

/** Form values of every section from stored content (a section of the wrong type loads empty). */
export function contentToForm(content: unknown): Record<KbSection, Values> {
	const source = isRecord(content) ? content : {};
	const out = {} as Record<KbSection, Values>;
	for (const section of KB_SECTIONS) {
		const stored = LIST_SECTIONS.has(section) ? { items: source[section] } : source[section];
		out[section] = toForm(KB_FORMS[section], stored);
	}
	return out;
}

function complete(fields: Field[], values: Values): Values {
	const out: Values = {};
	for (const field of fields) {
		const value = values[field.key];
		if (field.kind === 'list')
			out[field.key] = (Array.isArray(value) ? value : []).map((row) =>
				complete(field.fields ?? [], isRecord(row) ? row : {})
			);
		else if (field.kind === 'lines') out[field.key] = Array.isArray(value) ? value : [];
		else if (field.kind === 'check') out[field.key] = value === true;
		else if (field.kind === 'choice')
			out[field.key] = typeof value === 'string' ? value : (field.options?.[0] ?? '');
		else out[field.key] = typeof value === 'string' ? value : '';
	}
	return out;
}

/** Stored content from the form: normalised, every field present, list sections as their items. */
export function formToContent(
	form: Partial<Record<KbSection, Values>>
): Record<KbSection, unknown> {
	const out = {} as Record<KbSection, unknown>;
	for (const section of KB_SECTIONS) {
		const fields = KB_FORMS[section];
		const done = complete(fields, normalise(fields, form[section] ?? {}));
		out[section] = LIST_SECTIONS.has(section) ? done.items : done;
	}
	return out;
}

/** The text compared for unsaved changes: content as the form gives it back, and the rules. */
export const snapshotOf = (form: Partial<Record<KbSection, Values>>, rules: string): string =>
	JSON.stringify([formToContent(form), rules]);

/** Whether no text at any depth has anything besides white space. */
export function isEmptyValue(value: unknown): boolean {
	if (typeof value === 'string') return value.trim() === '';
	if (Array.isArray(value)) return value.every(isEmptyValue);
	if (isRecord(value)) return Object.values(value).every(isEmptyValue);
	return true;
}
