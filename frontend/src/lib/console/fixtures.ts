// Small records for the console's tests.
import type { Activation, Company, Contact } from './records';

export function activation(
	over: Partial<Activation> & Pick<Activation, 'id' | 'module'>
): Activation {
	return {
		label: '',
		description: '',
		icon: '',
		iconUrl: null,
		group: '',
		status: 'active',
		startsAt: null,
		endsAt: null,
		notes: '',
		config: { blocks: {} },
		...over
	};
}

export function contact(over: Partial<Contact> & Pick<Contact, 'id'>): Contact {
	return {
		customerId: '1',
		email: 'a@b.test',
		name: '',
		role: 'owner',
		modules: [],
		weekly: false,
		...over
	};
}

export function company(over: Partial<Company> & Pick<Company, 'id'>): Company {
	return {
		name: `Company ${over.id}`,
		color: null,
		colorSecondary: null,
		logo: null,
		webhook: null,
		notifyAdmins: null,
		contacts: [],
		modules: [],
		...over
	};
}

/** A storage that keeps entries in a map, or refuses everything. */
export function memoryStorage(entries: Record<string, string> = {}, broken = false) {
	const map = new Map(Object.entries(entries));
	return {
		map,
		getItem(key: string) {
			if (broken) throw new Error('storage unavailable');
			return map.get(key) ?? null;
		},
		setItem(key: string, value: string) {
			if (broken) throw new Error('storage unavailable');
			map.set(key, value);
		}
	};
}
