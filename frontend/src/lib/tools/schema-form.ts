// Forms from a tool's JSON Schema: resolving the schema, one node per
// property with the control it gets, the values a fresh form starts with, and
// the validation that turns the form's values into the tool's arguments.
//
// Schemas come from outside servers, so every walk is bounded: references and
// combinations resolve at most 8 levels deep and within a total work budget,
// objects and lists nest at most 8 levels (deeper properties become JSON
// fields), and references follow the schema's own members only.

export type Schema = Record<string, unknown>;
export type TextFormat = 'email' | 'url' | 'password' | 'long' | 'plain';
export interface EnumOption {
	value: unknown;
	label: string;
}

export type FieldKind =
	| { kind: 'enum'; options: EnumOption[] }
	| { kind: 'date' }
	| { kind: 'datetime' }
	| { kind: 'time' }
	| { kind: 'text'; format: TextFormat }
	| { kind: 'number'; integer: boolean; min: number | undefined; max: number | undefined }
	| { kind: 'boolean' }
	| { kind: 'multi'; options: EnumOption[] }
	| { kind: 'list'; item: FormNode }
	| { kind: 'object'; props: FormNode[] }
	| { kind: 'json' };

export interface FormNode {
	key: string;
	label: string;
	description: string;
	required: boolean;
	field: FieldKind;
	default?: unknown;
	schema: Schema;
}

export type Problem = 'required' | 'number' | 'json';
export type Validation =
	{ ok: true; args: Record<string, unknown> } | { ok: false; label: string; problem: Problem };

const MAX_DEPTH = 8;
/** Resolution steps allowed for one property: an allOf of many references multiplies per level. */
const RESOLVE_BUDGET = 2_000;

const isObject = (value: unknown): value is Schema =>
	typeof value === 'object' && value !== null && !Array.isArray(value);

const own = (value: Schema, key: string): unknown =>
	Object.prototype.hasOwnProperty.call(value, key) ? value[key] : undefined;

function without(schema: Schema, key: string): Schema {
	const copy: Schema = { ...schema };
	delete copy[key];
	return copy;
}

function walkRef(root: Schema, ref: string): unknown {
	const names = ref.replace(/^#\//, '').split('/');
	let at: unknown = root;
	for (const name of names) {
		if (!isObject(at)) return undefined;
		at = own(at, name);
	}
	return at;
}

class Resolver {
	#steps = 0;
	constructor(private readonly root: Schema) {}

	resolve(schema: Schema, depth = 0): Schema {
		this.#steps += 1;
		if (depth > MAX_DEPTH || this.#steps > RESOLVE_BUDGET) return schema;
		const ref = own(schema, '$ref');
		if (typeof ref === 'string') {
			const target = walkRef(this.root, ref);
			const rest = without(schema, '$ref');
			return isObject(target) ? this.resolve({ ...target, ...rest }, depth + 1) : rest;
		}
		for (const key of ['anyOf', 'oneOf']) {
			const choices = own(schema, key);
			if (!Array.isArray(choices)) continue;
			const first = choices.find((c) => isObject(c) && c.type !== 'null');
			if (isObject(first)) return this.resolve({ ...first, ...without(schema, key) }, depth + 1);
		}
		const all = own(schema, 'allOf');
		if (Array.isArray(all)) {
			let merged = without(schema, 'allOf');
			for (const element of all) {
				if (!isObject(element)) continue;
				const part = this.resolve(element, depth + 1);
				const properties =
					isObject(merged.properties) || isObject(part.properties)
						? {
								...(isObject(merged.properties) ? merged.properties : {}),
								...(isObject(part.properties) ? part.properties : {})
							}
						: undefined;
				const required =
					Array.isArray(merged.required) || Array.isArray(part.required)
						? [
								...(Array.isArray(merged.required) ? merged.required : []),
								...(Array.isArray(part.required) ? part.required : [])
							]
						: undefined;
				merged = { ...merged, ...part };
				if (properties) merged.properties = properties;
				if (required) merged.required = required;
			}
			return merged;
		}
		const type = own(schema, 'type');
		if (Array.isArray(type)) {
			return { ...schema, type: type.find((t) => t !== 'null') };
		}
		return schema;
	}
}

/** The readable label of a key: "dueDate" → "Due date", "first_name" → "First name". */
export function humanize(key: string): string {
	const text = key
		.replace(/([a-z0-9])([A-Z])/g, '$1 $2')
		.replace(/[_-]+/g, ' ')
		.trim()
		.toLowerCase();
	return text === '' ? key : text.charAt(0).toUpperCase() + text.slice(1);
}

const LONG_WORDS =
	/\b(text|body|content|message|description|prompt|query|question|testo|messaggio)\b/i;

function enumOptions(schema: Schema): EnumOption[] {
	const values = Array.isArray(schema.enum) ? schema.enum : [];
	const labels = Array.isArray(schema['x-enum-labels'])
		? schema['x-enum-labels']
		: Array.isArray(schema.enumNames)
			? schema.enumNames
			: [];
	return values.map((value, i) => ({
		value,
		label: labels[i] !== undefined && labels[i] !== null ? String(labels[i]) : String(value)
	}));
}

const numberOf = (a: unknown, b: unknown): number | undefined =>
	typeof a === 'number' ? a : typeof b === 'number' ? b : undefined;

function textFormat(schema: Schema): TextFormat {
	const format = schema.format;
	if (format === 'email') return 'email';
	if (format === 'uri' || format === 'url') return 'url';
	if (format === 'password' || schema.writeOnly === true) return 'password';
	if (typeof schema.maxLength === 'number' && schema.maxLength > 200) return 'long';
	if (typeof schema.title === 'string' && LONG_WORDS.test(schema.title)) return 'long';
	return 'plain';
}

class NodeBuilder {
	constructor(private readonly resolver: Resolver) {}

	/** `nesting` counts the object and list levels above this property. */
	node(key: string, raw: unknown, required: boolean, nesting: number): FormNode {
		const schema = this.resolver.resolve(isObject(raw) ? raw : {});
		const node: FormNode = {
			key,
			label: typeof schema.title === 'string' && schema.title !== '' ? schema.title : humanize(key),
			description: typeof schema.description === 'string' ? schema.description : '',
			required,
			field: this.field(schema, nesting),
			schema
		};
		if ('default' in schema) node.default = schema.default;
		return node;
	}

	props(schema: Schema, nesting: number): FormNode[] {
		const properties = isObject(schema.properties) ? schema.properties : {};
		const required = new Set(Array.isArray(schema.required) ? schema.required : []);
		return Object.keys(properties).map((key) =>
			this.node(key, properties[key], required.has(key), nesting)
		);
	}

	field(schema: Schema, nesting: number): FieldKind {
		if (Array.isArray(schema.enum)) return { kind: 'enum', options: enumOptions(schema) };
		if ('const' in schema) {
			return { kind: 'enum', options: [{ value: schema.const, label: String(schema.const) }] };
		}
		switch (schema.type) {
			case 'string':
				if (schema.format === 'date') return { kind: 'date' };
				if (schema.format === 'date-time') return { kind: 'datetime' };
				if (schema.format === 'time') return { kind: 'time' };
				return { kind: 'text', format: textFormat(schema) };
			case 'integer':
			case 'number':
				return {
					kind: 'number',
					integer: schema.type === 'integer',
					min: numberOf(schema.minimum, schema.exclusiveMinimum),
					max: numberOf(schema.maximum, schema.exclusiveMaximum)
				};
			case 'boolean':
				return { kind: 'boolean' };
			case 'array': {
				if (nesting >= MAX_DEPTH) return { kind: 'json' };
				const items = this.resolver.resolve(isObject(schema.items) ? schema.items : {});
				if (Array.isArray(items.enum)) return { kind: 'multi', options: enumOptions(items) };
				return { kind: 'list', item: this.node('', items, true, nesting + 1) };
			}
		}
		const objectLike = schema.type === 'object' || typeof schema.type !== 'string';
		if (objectLike && isObject(schema.properties)) {
			if (nesting >= MAX_DEPTH) return { kind: 'json' };
			return { kind: 'object', props: this.props(schema, nesting + 1) };
		}
		return { kind: 'json' };
	}
}

/** The ordered form nodes of a tool: required properties first, each group in schema order. */
export function formNodes(inputSchema: unknown): FormNode[] {
	const root = isObject(inputSchema) ? inputSchema : {};
	const resolver = new Resolver(root);
	const nodes = new NodeBuilder(resolver).props(resolver.resolve(root), 0);
	return [...nodes.filter((n) => n.required), ...nodes.filter((n) => !n.required)];
}

/** Resolves one schema against a root, as the form does (exposed for tests and the result view). */
export const resolveSchema = (schema: Schema, root: Schema): Schema =>
	new Resolver(root).resolve(schema);

/** The value a fresh form starts with. */
export function initialValue(node: FormNode): unknown {
	if ('default' in node) return structuredClone(node.default);
	switch (node.field.kind) {
		case 'boolean':
			return node.required ? false : undefined;
		case 'multi':
		case 'list':
			return [];
		case 'object': {
			const value: Record<string, unknown> = {};
			for (const prop of node.field.props) value[prop.key] = initialValue(prop);
			return value;
		}
		default:
			return undefined;
	}
}

type FieldResult = { ok: true; value: unknown } | { ok: false; label: string; problem: Problem };

const isEmpty = (raw: unknown): boolean =>
	raw === null || raw === undefined || raw === '' || (Array.isArray(raw) && raw.length === 0);

/** A local date and time ("2025-03-01T09:00") as a UTC instant; unreadable text goes as given. */
function localInstant(raw: unknown): unknown {
	const date = new Date(String(raw));
	return Number.isNaN(date.getTime()) ? raw : date.toISOString();
}

function fieldValue(node: FormNode, raw: unknown): FieldResult {
	const field = node.field;
	if (field.kind === 'boolean') {
		return { ok: true, value: raw === undefined || raw === null ? undefined : Boolean(raw) };
	}
	if (isEmpty(raw)) return { ok: true, value: undefined };
	switch (field.kind) {
		case 'number': {
			const number = typeof raw === 'number' ? raw : Number(String(raw).replace(',', '.'));
			if (!Number.isFinite(number)) return { ok: false, label: node.label, problem: 'number' };
			return { ok: true, value: field.integer ? Math.trunc(number) : number };
		}
		case 'datetime':
			return { ok: true, value: localInstant(raw) };
		case 'enum': {
			const option = field.options.find((o) => String(o.value) === String(raw));
			return { ok: true, value: option ? option.value : raw };
		}
		case 'json':
			if (typeof raw !== 'string') return { ok: true, value: raw };
			try {
				return { ok: true, value: JSON.parse(raw) };
			} catch {
				return { ok: false, label: node.label, problem: 'json' };
			}
		case 'list': {
			const items: unknown[] = [];
			for (const element of Array.isArray(raw) ? raw : [raw]) {
				const result = fieldValue({ ...field.item, label: node.label }, element);
				if (!result.ok) return result;
				if (result.value !== undefined) items.push(result.value);
			}
			return { ok: true, value: items.length > 0 ? items : undefined };
		}
		case 'object': {
			const result = collectArgs(field.props, isObject(raw) ? raw : {});
			if (!result.ok) return result;
			return { ok: true, value: Object.keys(result.args).length > 0 ? result.args : undefined };
		}
		default:
			return { ok: true, value: raw };
	}
}

/** The tool's arguments from the form's values, or the first field's problem in form order. */
export function collectArgs(
	nodes: readonly FormNode[],
	values: Record<string, unknown>
): Validation {
	const args: Record<string, unknown> = {};
	for (const node of nodes) {
		const result = fieldValue(node, own(values, node.key));
		if (!result.ok) return result;
		if (result.value === undefined) {
			if (node.required) return { ok: false, label: node.label, problem: 'required' };
			continue;
		}
		args[node.key] = result.value;
	}
	return { ok: true, args };
}
