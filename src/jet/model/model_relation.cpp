// Relations: built up by Database.CreateRelation, CreateField and the Fields' Append (each
// field a column of the referenced table with its ForeignName in the referencing table),
// created in the file by the Relations collection's Append, and read back (read only).
#include "jet/model/model_objects.hpp"
#include "tk/tk_nocase.hpp"

namespace jet::model {

// For a relation read from the file, each stored column k becomes a field named after referenced
// column k, with column k as its ForeignName. The stored fields and the locked list make these
// fields read only.
relation_object::relation_object(session_ptr s, relationship_def d, bool stored)
    : def(std::move(d)), fields(make_object<fields_object>(s)), session_(std::move(s)) {
    // A new relation starts with no fields; the caller adds them through CreateField and the
    // Fields' Append.
    if (!stored) return;
    for (std::size_t k = 0; k < def.columns.size(); ++k) {
        field_data f;
        f.name = def.referenced_columns[k];
        f.foreign_name = def.columns[k];
        fields->list.items.push_back(make_object<field_object>(session_, f, true));
    }
    fields->list.stored = true;
    // appended stops CreateField and a second Relations.Append.
    appended = true;
}

HRESULT relation_object::get_Name(BSTR* name) {
    if (!name) return E_POINTER;
    return guarded(*session_, [&] { *name = make_bstr(def.name); });
}
HRESULT relation_object::get_Table(BSTR* table) {
    if (!table) return E_POINTER;
    return guarded(*session_, [&] { *table = make_bstr(def.referenced_table); });
}
HRESULT relation_object::get_ForeignTable(BSTR* table) {
    if (!table) return E_POINTER;
    return guarded(*session_, [&] { *table = make_bstr(def.table); });
}
HRESULT relation_object::get_Attributes(int32_t* attributes) {
    if (!attributes) return E_POINTER;
    *attributes = static_cast<int32_t>(def.flags);
    return S_OK;
}
HRESULT relation_object::get_Fields(Fields** f) { return hand_out(fields, f); }

HRESULT relation_object::CreateField(VARIANT name, VARIANT, VARIANT, Field** field) {
    if (!field) return E_POINTER;
    *field = nullptr;
    return guarded(*session_, [&] {
        // Once a relation is in the file, it takes no more fields.
        if (appended) fail(jet_error_code::invalid_operation);
        field_data d;
        // A name that is not text gives a field with an empty name.
        d.name = variant_string(name).value_or(std::string());
        *field = make_object<field_object>(session_, d, false).out<Field>();
    });
}

HRESULT relations_object::get_Count(int16_t* count) {
    if (!count) return E_POINTER;
    return guarded(*session_, [&] { *count = static_cast<int16_t>(db_->get().relationships().size()); });
}

HRESULT relations_object::get_Item(VARIANT item, Relation** relation) {
    if (!relation) return E_POINTER;
    *relation = nullptr;
    return guarded(*session_, [&] {
        // The list of relationships is read again on each call, and each Item builds a new stored
        // relation object from it.
        const auto list = db_->get().relationships();
        std::size_t i =
            item_position(item, list.size(), [&](std::size_t k) -> const std::string& { return list[k].name; });
        *relation = make_object<relation_object>(session_, list[i], true).out<Relation>();
    });
}

HRESULT relations_object::Append(IDispatch* object) {
    return guarded(*session_, [&] {
        // Only relation objects of this object model can be appended; any other IDispatch is
        // refused.
        auto* r = dynamic_cast<relation_object*>(object);
        if (!r) fail(jet_error_code::invalid_operation);
        if (r->appended) fail(jet_error_code::object_in_collection);
        if (r->fields->list.items.empty()) fail(jet_error_code::no_fields);
        // The columns are rebuilt from the fields, in order, on a copy, so the relation keeps its
        // old definition if create_relationship throws.
        relationship_def def = r->def;
        def.columns.clear();
        def.referenced_columns.clear();
        for (const auto& f : r->fields->list.items) {
            def.referenced_columns.push_back(f->data().name);
            def.columns.push_back(f->data().foreign_name);
        }
        db_->get().create_relationship(def);
        r->def = std::move(def);
        // These flags are set only after the relationship exists in the file.
        r->appended = true;
        r->fields->list.stored = true;
    });
}

HRESULT database_object::get_Relations(Relations** relations) {
    if (!relations) return E_POINTER;
    *relations = nullptr;
    return guarded(*session_, [&] {
        db_->get();
        *relations = make_object<relations_object>(session_, db_).out<Relations>();
    });
}

HRESULT database_object::CreateRelation(VARIANT name, VARIANT table, VARIANT foreign_table, VARIANT attributes,
                                        Relation** relation) {
    if (!relation) return E_POINTER;
    *relation = nullptr;
    return guarded(*session_, [&] {
        db_->get();
        relationship_def def;
        def.name = variant_string(name).value_or(std::string());
        def.referenced_table = variant_string(table).value_or(std::string());
        def.table = variant_string(foreign_table).value_or(std::string());
        // Attributes that are not an integer give flags 0.
        def.flags = static_cast<uint32_t>(variant_integer(attributes).value_or(0));
        *relation = make_object<relation_object>(session_, std::move(def), false).out<Relation>();
    });
}

}  // namespace jet::model
